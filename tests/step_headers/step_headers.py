"""The step headers of the installer's runs as the build wrote them into
step_headers.env from the engine's plans, by name ("H_COPY_FILES" etc.): a
test expects a step's header by its name, never by its text and number."""
import os
import shlex


def read(path=None):
    """The file's assignments; by default the file VELMOR_STEP_HEADERS names
    (ctest sets it)."""
    with open(path or os.environ["VELMOR_STEP_HEADERS"], encoding="utf-8") as f:
        words = shlex.split(f.read(), comments=True)
    return dict(word.split("=", 1) for word in words)
