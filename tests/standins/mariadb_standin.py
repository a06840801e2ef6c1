"""The MariaDB programs of mariadb\\bin, played by Debian's MariaDB.

mariadb-install-db.exe  initialises a data folder (Debian's install tool,
                        then the root password through a private server)
mariadbd.exe            --install NAME registers a service in the state
                        folder; --initialize-insecure initialises without a
                        password; otherwise runs Debian's server in the
                        foreground with a host copy of the defaults file
mariadb.exe             Debian's client over TCP, SOURCE paths and paths
                        in string literals mapped
mariadb-dump.exe        Debian's dump tool over TCP: the dump on standard
                        output, its exit code passed on
mariadb-upgrade.exe     Debian's upgrade tool over TCP

VELMOR_KILL_INSTALLER=during-init kills the program that started the
initialisation tool once the system tables are made (before the password);
=after-create-database kills the one that started the client right after
its CREATE DATABASE.

Windows paths in the arguments are mapped through VELMOR_DRIVES. The
server listens on 127.0.0.1 only, whatever the defaults file says.
"""

import hashlib
import os
import re
import signal
import subprocess
import sys
import time

import velmor_standin as vs

INSTALL_DB = "/usr/bin/mariadb-install-db"
SERVER = "/usr/sbin/mariadbd"
CLIENT = "/usr/bin/mariadb"
DUMP = "/usr/bin/mariadb-dump"
UPGRADE = "/usr/bin/mariadb-upgrade"


def run_as():
    return ["--user=root"] if os.geteuid() == 0 else []


def private_dir(host_datadir):
    """A short folder for the sockets and pid files of one data folder."""
    key = hashlib.sha1(os.path.realpath(host_datadir).encode()).hexdigest()[:10]
    return vs.state_dir("mariadb", key)


def private_tmpdir(host_datadir):
    """The temporary folder of the servers of one data folder. A server
    deletes every "#sql" file of its temporary folder when it starts, so
    servers that share /tmp (tests side by side) delete each other's
    temporary tables: the bootstrap of a concurrent initialisation then
    fails with "Unknown table 'mysql.tmp_user_sys'"."""
    return vs.state_dir("mariadb", os.path.basename(private_dir(host_datadir)), "tmp")


# --- Initialisation ----------------------------------------------------

def initialise(win_datadir, password):
    """Creates the system tables in the data folder and, when a password is
    given, sets it for every root account. Returns an exit code."""
    datadir = vs.to_host(win_datadir)
    os.makedirs(datadir, exist_ok=True)
    result = subprocess.run([INSTALL_DB, "--no-defaults", "--datadir=" + datadir,
                             "--tmpdir=" + private_tmpdir(datadir),
                             "--auth-root-authentication-method=normal", "--skip-test-db"]
                            + run_as())
    if result.returncode != 0 or password is None:
        return result.returncode
    return set_root_password(datadir, password)


def set_root_password(datadir, password):
    """Starts a server without networking on a private socket, gives every
    root account the password, and stops it again."""
    folder = private_dir(datadir)
    socket, pid_file = folder + "/init.sock", folder + "/init.pid"
    server = subprocess.Popen([SERVER, "--no-defaults", "--datadir=" + datadir,
                               "--tmpdir=" + private_tmpdir(datadir),
                               "--skip-networking", "--socket=" + socket,
                               "--pid-file=" + pid_file] + run_as())
    try:
        # The socket file is there from its bind on, a moment before the
        # server listens: a client is turned away until it answers.
        if not wait_for(lambda: answers(socket), server, 60):
            return 1
        sql = ("SELECT CONCAT('ALTER USER ''root''@''', Host, ''' IDENTIFIED BY ''%s'';') "
               "FROM mysql.global_priv WHERE User='root'" % password)
        statements = subprocess.run([CLIENT, "--no-defaults", "-S", socket, "-u", "root",
                                     "-N", "-B", "-e", sql],
                                    capture_output=True, text=True, check=True).stdout
        subprocess.run([CLIENT, "--no-defaults", "-S", socket, "-u", "root",
                        "-e", statements + "FLUSH PRIVILEGES;"], check=True)
        return 0
    except subprocess.CalledProcessError as e:
        return e.returncode or 1
    finally:
        server.terminate()
        server.wait(30)


def answers(socket):
    """The server on the socket takes a root connection."""
    return os.path.exists(socket) and subprocess.run(
        [CLIENT, "--no-defaults", "-S", socket, "-u", "root", "-e", "SELECT 1"],
        capture_output=True).returncode == 0


def wait_for(ready, process, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if ready():
            return True
        if process.poll() is not None:
            return False
        time.sleep(0.1)
    return False


def kill_installer():
    """Stands for the installer being killed (or the power going) here:
    VELMOR_KILL_INSTALLER names the moment (see install_db_main and
    client_main)."""
    os.kill(os.getppid(), signal.SIGKILL)


def install_db_main():
    vs.journal()
    args = sys.argv[1:]
    datadir = vs.option_value(args, "--datadir")
    if not datadir:
        vs.fail("mariadb-install-db.exe: --datadir is missing")
    if os.environ.get("VELMOR_KILL_INSTALLER") == "during-init":
        # The system tables are made, the password is not set yet.
        initialise(datadir, None)
        kill_installer()
        sys.exit(1)
    sys.exit(initialise(datadir, vs.option_value(args, "--password")))


# --- Server ------------------------------------------------------------

def host_defaults(win_defaults_file, service):
    """A host copy of a Windows defaults file: the data folder and the
    secure_file_priv folder mapped, listening on 127.0.0.1 only, with a
    private socket and pid file."""
    lines = open(vs.to_host(win_defaults_file), encoding="ascii").read().splitlines()
    out, datadir = [], None
    for line in lines:
        key = line.split("=", 1)[0].strip().lower().replace("-", "_")
        if key == "datadir":
            datadir = vs.to_host(line.split("=", 1)[1].strip())
            line = "datadir=" + datadir
        elif key == "secure_file_priv":
            line = "secure_file_priv=" + vs.to_host(line.split("=", 1)[1].strip())
        elif key == "bind_address":
            line = "bind-address=127.0.0.1"
        out.append(line)
    if datadir is None:
        vs.fail("mariadbd.exe: the defaults file names no datadir")
    folder = private_dir(datadir)
    extra = ["socket=" + folder + "/server.sock", "pid-file=" + folder + "/server.pid",
             "tmpdir=" + private_tmpdir(datadir)]
    at = out.index("[mysqld]") + 1 if "[mysqld]" in out else len(out)
    out[at:at] = extra
    path = vs.state_dir("mariadb") + "/" + service + ".cnf"
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")
    return path


def register_service(args):
    """--install NAME --defaults-file=F: the service runs this program
    with the defaults file. An existing service is an error, as on
    Windows."""
    name = args[args.index("--install") + 1]
    defaults = vs.option_value(args, "--defaults-file")
    path = os.path.join(vs.state_dir("services"), name + ".service")
    if os.path.exists(path):
        vs.fail("The service already exists!")
    program = vs.split_command_line(os.environ.get("VELMOR_CMDLINE", ""))[0]
    line = '"%s" --defaults-file="%s" %s' % (program, defaults, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(line + "\n")
    # A new registration runs as LocalSystem.
    account = os.path.join(vs.state_dir("services"), name + ".account")
    if os.path.exists(account):
        os.unlink(account)
    print("Service successfully installed.")
    sys.exit(0)


def server_main():
    vs.journal()
    args = sys.argv[1:]
    if "--install" in args:
        register_service(args)
    if "--initialize-insecure" in args:
        sys.exit(initialise(vs.option_value(args, "--datadir"), None))
    defaults = vs.option_value(args, "--defaults-file")
    if not defaults:
        vs.fail("mariadbd.exe: --defaults-file is missing")
    service = os.environ.get("VELMOR_SERVICE_NAME", "mariadbd")
    cnf = host_defaults(defaults, service)
    # The same process becomes the server, so its pid is the service's.
    os.execv(SERVER, [SERVER, "--defaults-file=" + cnf] + run_as())


# --- Client ------------------------------------------------------------

def map_sources(sql):
    """SOURCE D:/x/y.sql names a Windows file: give the client its host path."""
    return re.sub(r"(?i)\bSOURCE\s+(\S+)", lambda m: "SOURCE " + vs.to_host(m.group(1)), sql)


def map_literals(sql):
    """A Windows path in a string literal ('d:/velmorpay/data', as the
    installer compares @@datadir) names a host folder: give the server's
    form, in lower case as the installer compares it."""
    return re.sub(r"'([A-Za-z]:/[^']*)'", lambda m: "'" + vs.to_host(m.group(1)).lower() + "'", sql)


def tcp_command(program, name, args):
    """Debian's program over TCP to the server on 127.0.0.1, the only host
    that tests reach, with this call's arguments; the port comes from them
    as on Windows."""
    for i, arg in enumerate(args):
        if i > 0 and args[i - 1] == "-h" and arg != "127.0.0.1":
            vs.fail(name + ": only 127.0.0.1 is reached in tests")
    return [program, "--no-defaults", "--protocol=TCP"] + args


def client_main():
    vs.journal()
    args = sys.argv[1:]
    for i, arg in enumerate(args):
        if i > 0 and args[i - 1] == "-e":
            args[i] = map_literals(map_sources(arg))
    command = tcp_command(CLIENT, "mariadb.exe", args)
    if (os.environ.get("VELMOR_KILL_INSTALLER") == "after-create-database"
            and any("CREATE DATABASE" in arg for arg in args)):
        code = subprocess.run(command).returncode
        kill_installer()
        sys.exit(code)
    os.execv(CLIENT, command)


# --- Dump and upgrade ----------------------------------------------------

def dump_main():
    """The dump goes to standard output, the errors to standard error, and
    the exit code is the tool's, as the installer reads them."""
    vs.journal()
    os.execv(DUMP, tcp_command(DUMP, "mariadb-dump.exe", sys.argv[1:]))


def upgrade_main():
    vs.journal()
    os.execv(UPGRADE, tcp_command(UPGRADE, "mariadb-upgrade.exe", sys.argv[1:]))
