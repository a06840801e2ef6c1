#include "fake_platform.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/winpath.h"

namespace velmor {

namespace {
// Win32 system error codes, so a caller that tests for a particular code gets the number Windows
// would give.
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kAlreadyExists = 183;
constexpr uint32_t kDirectoryInvalid = 267;
constexpr uint32_t kDirNotEmpty = 145;

}  // namespace

// A started process is only its exit code, settled by StartProgram before this object exists. Wait
// returns at once and writes a journal line; it does not move clock_ms, so a timeout never shows
// up in MonotonicMs.
class FakeProcess : public Process {
 public:
  FakeProcess(FakePlatform* fs, uint32_t code) : fs_(fs), code_(code) {}
  void Wait(uint32_t timeout_ms) override { fs_->Record("wait " + std::to_string(timeout_ms)); }
  uint32_t ExitCode() override { return code_; }
  void End() override { fs_->Record("end"); }

 private:
  FakePlatform* fs_;
  uint32_t code_;
};

// Gives a scripted output in reads of at most chunk bytes, then 0.
class FakePipeReader : public PipeReader {
 public:
  FakePipeReader(std::string data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  size_t Read(void* buf, size_t len) override {
    size_t n = std::min({len, chunk_, data_.size() - pos_});
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t chunk_;
  size_t pos_ = 0;
};

// Works on a private copy of the content. A reader keeps what the file held when it was opened,
// and a writer's bytes reach the platform only at Close, so until then others see the file as it
// was stored at opening.
class FakeFile : public File {
 public:
  // A file opened for writing starts empty unless it is kept (appended to).
  FakeFile(FakePlatform* fs, std::string path, bool writing, bool keep = false)
      : fs_(fs), path_(std::move(path)), writing_(writing) {
    // A fresh writer leaves data_ empty, which makes the start position below 0; an appending one
    // loads the old content and starts at its end. ReadFile takes the platform lock again, which
    // works under OpenAppend because that lock is recursive.
    if (!writing || keep) data_ = fs->ReadFile(path_);
    pos_ = writing ? data_.size() : 0;
  }
  uint64_t Size() override { return data_.size(); }
  void Seek(uint64_t offset) override { pos_ = offset; }
  size_t Read(void* buf, size_t len) override {
    size_t n = ReadAt(pos_, buf, len);
    pos_ += n;
    return n;
  }
  size_t ReadAt(uint64_t offset, void* buf, size_t len) override {
    // Reading at or past the end gives 0 bytes. The check also keeps the subtraction below from
    // wrapping round, since both sides are unsigned.
    if (offset >= data_.size()) return 0;
    size_t n = std::min<size_t>(len, data_.size() - offset);
    std::memcpy(buf, data_.data() + offset, n);
    return n;
  }
  void Write(const void* buf, size_t len) override {
    // The hook is asked before anything changes, so a refused write leaves data_ and pos_ as they
    // were. What earlier writes put in data_ is still stored by Close.
    if (fs_->on_write) {
      if (uint32_t code = fs_->on_write(path_)) throw OsError(code, fs_->ErrorText(code));
    }
    // A Seek past the end leaves a gap that is filled with zero bytes. The replace then overwrites
    // what overlaps and extends for the rest: with 10 bytes stored, position 8 and 5 bytes to
    // write, 2 bytes are replaced by 5 and the size becomes 13.
    if (data_.size() < pos_) data_.resize(pos_);
    data_.replace(pos_, std::min<size_t>(len, data_.size() - pos_),
                  static_cast<const char*>(buf), len);
    pos_ += len;
  }
  void Close() override {
    // Storing happens once, and only for a writer; closed_ lets the destructor call Close again
    // after an explicit one. AddFile creates the entry anew if the path was deleted while the file
    // was open.
    if (writing_ && !closed_) fs_->AddFile(path_, data_);
    closed_ = true;
  }
  ~FakeFile() override { Close(); }

 private:
  FakePlatform* fs_;
  std::string path_;
  bool writing_;
  bool closed_ = false;
  std::string data_;
  uint64_t pos_ = 0;
};

// The setters only fill link_; nothing is visible to the platform until Save.
class FakeShellLink : public ShellLink {
 public:
  explicit FakeShellLink(FakePlatform* fs) : fs_(fs) {}
  void SetPath(const std::string& path) override { link_.path = path; }
  void SetWorkingDirectory(const std::string& dir) override { link_.work_dir = dir; }
  void SetDescription(const std::string& text) override { link_.description = text; }
  void SetIconLocation(const std::string& path, int index) override {
    link_.icon = path;
    link_.icon_index = index;
  }
  void Save(const std::string& link_path) override {
    std::lock_guard<std::recursive_mutex> lock(fs_->mu);
    fs_->shortcuts[link_path] = link_;
    // The link also becomes an ordinary file whose content names its target. ReadShellLinkTarget
    // reads that content, so the target follows the file through a copy or a rename, while the
    // shortcuts map keeps the path given to Save.
    fs_->AddFile(link_path, "lnk " + link_.path);
  }

 private:
  FakePlatform* fs_;
  FakeShortcut link_;
};

// Holds the key's path, not a reference to its values, so each write looks the key up again in the
// platform's registry map.
class FakeRegistryKey : public RegistryKey {
 public:
  FakeRegistryKey(FakePlatform* fs, std::string key) : fs_(fs), key_(std::move(key)) {}
  void SetString(const std::string& name, const std::string& value) override {
    Set(name, "REG_SZ", value);
  }
  void SetDword(const std::string& name, uint32_t value) override {
    Set(name, "REG_DWORD", std::to_string(value));
  }

 private:
  void Set(const std::string& name, const std::string& type, const std::string& data) {
    std::lock_guard<std::recursive_mutex> lock(fs_->mu);
    // The error is thrown before the key is touched, so a failed write leaves earlier values alone
    // and adds nothing.
    if (fs_->registry_write_error) {
      throw OsError(fs_->registry_write_error, fs_->ErrorText(fs_->registry_write_error));
    }
    auto& values = fs_->registry[key_];
    // Value names match without regard to ASCII case, as in the Windows registry. A second write
    // to a name replaces type and data in place and keeps the name's first spelling and position;
    // only a new name is appended.
    for (auto& v : values) {
      if (SameTextAscii(v.name, name)) {
        v.type = type;
        v.data = data;
        return;
      }
    }
    values.push_back({name, type, data});
  }
  FakePlatform* fs_;
  std::string key_;
};

FakePlatform::FakePlatform() {
  // 50 GiB free, that is 53687091200 bytes. The ull suffix makes the shift 64 bits wide; in a
  // 32-bit int it would overflow.
  drives['C'] = {DriveType::kFixed, 50ull << 30};
  // Every Windows has its system folder, where the commands run.
  AddDir(system_dir);
}

// Gives the one spelling under which a path is stored. Trailing backslashes go, except the one of
// a drive root, and A to Z become lower case: "C:\Temp\" gives "c:\temp", while "C:" and "C:\"
// both give "c:\". Letters outside ASCII keep their case, and forward slashes are not converted.
std::string FakePlatform::Key(const std::string& path) {
  std::string key = path;
  while (key.size() > 3 && key.back() == '\\') key.pop_back();
  if (key.size() == 2 && key[1] == ':') key += '\\';
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Takes the lock itself and may also be called with it held, as the service methods do.
void FakePlatform::Record(const std::string& line) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  journal_.push_back(line);
}

// Must be called with mu held. The pointer goes into a std::map, so it survives insertions but
// dangles once its node is erased, which a hook may do; look the node up again after calling a
// hook that can change files.
FakePlatform::Node* FakePlatform::Find(const std::string& path) {
  auto it = nodes_.find(Key(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

// Creates a folder and its missing parents, outermost first; the caller holds mu. The recursion
// ends at an entry that exists already, at an empty parent, or where the parent has the same key
// as the path itself. An existing entry is left untouched, whatever its kind.
void FakePlatform::MakeDirs(const std::string& path) {
  std::string key = Key(path);
  if (key.empty()) return;
  if (nodes_.count(key)) return;
  std::string parent = FolderPart(path);
  if (!parent.empty() && Key(parent) != key) MakeDirs(parent);
  Node node;
  node.path = path;
  while (node.path.size() > 3 && node.path.back() == '\\') node.path.pop_back();
  node.is_dir = true;
  nodes_[key] = node;
}

void FakePlatform::AddDir(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  MakeDirs(path);
}

// Creates or overwrites without the checks CopyFile and CreateWrite make. An existing node keeps
// its first spelling and its read_only and is_link flags; only its content and is_dir are set.
void FakePlatform::AddFile(const std::string& path, const std::string& content) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  std::string parent = FolderPart(path);
  if (!parent.empty()) MakeDirs(parent);
  Node& node = nodes_[Key(path)];
  if (node.path.empty()) node.path = path;
  node.is_dir = false;
  node.data = content;
}

// The mutex is recursive, so the thread that runs a hook under the lock can take it again, and
// these helpers can simply forward.
void FakePlatform::AddFileLocked(const std::string& path, const std::string& content) {
  AddFile(path, content);
}
void FakePlatform::AddDirLocked(const std::string& path) { AddDir(path); }
bool FakePlatform::ExistsLocked(const std::string& path) { return Exists(path); }

void FakePlatform::SetReadOnly(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (Node* n = Find(path)) n->read_only = true;
}

void FakePlatform::AddLink(const std::string& path, bool to_dir) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  MakeDirs(FolderPart(path));
  Node& node = nodes_[Key(path)];
  node.path = path;
  node.is_dir = to_dir;
  node.is_link = true;
}

std::string FakePlatform::ReadFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Node* n = Find(path);
  return (n && !n->is_dir) ? n->data : std::string();
}

bool FakePlatform::Exists(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  return Find(path) != nullptr;
}

std::vector<std::string> FakePlatform::Tree(const std::string& dir) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  std::string prefix = Key(dir) + "\\";
  std::vector<std::string> out;
  // The order is that of the lower-case keys, although the paths returned keep their stored
  // spelling. The backslash ending the prefix keeps a sibling out: "c:\ab" is not below "c:\a".
  for (auto& [key, node] : nodes_) {
    if (key.compare(0, prefix.size(), prefix) == 0) out.push_back(node.path);
  }
  return out;
}

std::vector<std::string> FakePlatform::Journal() {
  std::lock_guard<std::recursive_mutex> lock(mu);
  // Returns a copy, so the parsing methods below can walk it without holding the lock while other
  // threads go on recording.
  return journal_;
}

std::vector<std::string> FakePlatform::Commands() {
  std::vector<std::string> out;
  for (const std::string& line : Journal()) {
    // Cuts the command line out from between "run " and the first " | ". For "run net stop X |
    // C:\w" the separator is at 14, so 10 characters from position 4 give "net stop X".
    if (line.rfind("run ", 0) == 0) out.push_back(line.substr(4, line.find(" | ") - 4));
  }
  return out;
}

std::vector<std::string> FakePlatform::CommandsWithTimeouts() {
  std::vector<std::string> out;
  for (const std::string& line : Journal()) {
    if (line.rfind("run ", 0) == 0) {
      out.push_back(line.substr(4, line.find(" | ") - 4));
    } else if (line.rfind("wait ", 0) == 0 && !out.empty()) {
      // A wait is credited to the latest start in the journal, since the entries do not say which
      // process they belong to. With processes started in parallel, the pairing therefore follows
      // journal order. Waiting twice adds a second " @" part, and a wait before the first start is
      // dropped.
      out.back() += " @" + line.substr(5);
    }
  }
  return out;
}

std::vector<uint32_t> FakePlatform::Sleeps() {
  std::vector<uint32_t> out;
  for (const std::string& line : Journal()) {
    if (line.rfind("sleep ", 0) == 0) out.push_back(std::stoul(line.substr(6)));
  }
  return out;
}

std::vector<std::string> FakePlatform::Programs() {
  std::lock_guard<std::recursive_mutex> lock(mu);
  return programs_;
}

std::unique_ptr<Process> FakePlatform::StartProcess(const std::string& command_line,
                                                    const std::string& cur_dir, uint32_t* error) {
  return StartProgram("", command_line, cur_dir, error);
}

std::unique_ptr<Process> FakePlatform::StartProgram(const std::string& program,
                                                    const std::string& command_line,
                                                    const std::string& cur_dir, uint32_t* error) {
  FakeOutcome outcome;
  {
    // The start is recorded before its outcome is known, so failed starts appear in the journal
    // too. The scope ends the lock before the process object is made; on_run runs inside it.
    std::lock_guard<std::recursive_mutex> lock(mu);
    journal_.push_back("run " + command_line + " | " + cur_dir);
    programs_.push_back(program);
    Node* dir = Find(cur_dir);
    // A missing working folder fails the start without asking on_run. Without a hook the default
    // outcome applies: the process starts and exits with 0.
    if (!dir || !dir->is_dir) {
      outcome.starts = false;
      outcome.start_error = kDirectoryInvalid;
    } else if (on_run) {
      outcome = on_run(command_line, cur_dir);
    }
  }
  if (!outcome.starts) {
    *error = outcome.start_error;
    return nullptr;
  }
  // The service states change at the start, not when the caller waits, so a query made before Wait
  // already sees the result of a command that exits with 0.
  if (outcome.exit_code == 0) FollowServiceCommand(command_line);
  return std::make_unique<FakeProcess>(this, outcome.exit_code);
}

std::unique_ptr<Process> FakePlatform::StartProgramReadingOutput(
    const std::string& program, const std::string& command_line, const std::string& cur_dir,
    std::unique_ptr<PipeReader>* output, uint32_t* error) {
  std::unique_ptr<Process> child = StartProgram(program, command_line, cur_dir, error);
  if (!child) return child;
  std::lock_guard<std::recursive_mutex> lock(mu);
  auto it = program_outputs.find(program);
  *output = std::make_unique<FakePipeReader>(it == program_outputs.end() ? "" : it->second,
                                             std::max<size_t>(1, output_chunk));
  return child;
}

// What a successful service command does to the modelled service states.
void FakePlatform::FollowServiceCommand(const std::string& command_line) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  std::istringstream in(command_line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    // One quote is taken off each end of a word, so a command wrapped for a shell is still
    // recognised: cmd /c "net stop X" gives the words cmd, /c, net, stop and X. The second
    // emptiness check matters for a word that was a single quote.
    if (!word.empty() && word.back() == '"') word.pop_back();
    if (!word.empty() && word.front() == '"') word.erase(0, 1);
    words.push_back(word);
  }
  // Looks at every run of three words, so the command may stand anywhere in the line. The bound is
  // written as i + 2 because size() - 2 would wrap round for a line of fewer than two words.
  for (size_t i = 0; i + 2 < words.size(); ++i) {
    const std::string& verb = words[i + 1];
    const std::string& name = words[i + 2];
    if (words[i] == "net" && verb == "start") service_model[name] = ServiceState::kRunning;
    if (words[i] == "net" && verb == "stop") service_model[name] = ServiceState::kStopped;
    if (words[i] == "sc" && verb == "delete") service_model[name] = ServiceState::kNotInstalled;
  }
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "--install") service_model[words[i + 1]] = ServiceState::kStopped;
  }
  // "VelmorServer.exe" has 16 characters, so this compares the end of the first word and accepts
  // any folder before it. The size check keeps the start position from wrapping round for a
  // shorter word.
  if (!words.empty() && words[0].size() >= 16 &&
      words[0].compare(words[0].size() - 16, 16, "VelmorServer.exe") == 0 &&
      words.size() > 1 && words[1] == "/install") {
    service_model["VelmorService"] = ServiceState::kStopped;
  }
}

std::string FakePlatform::ErrorText(uint32_t code) { return "Sistem hatası " + std::to_string(code); }

ErrorKind FakePlatform::KindOfError(uint32_t code) {
  return code == 112 || code == 39 ? ErrorKind::kDiskFull : ErrorKind::kOther;
}

void FakePlatform::Sleep(uint32_t ms) {
  {
    // The clock moves and the journal gets its line before on_sleep runs, so the hook sees the
    // time after the pause. This block releases the lock before the hook is called.
    std::lock_guard<std::recursive_mutex> lock(mu);
    clock_ms += ms;
  }
  Record("sleep " + std::to_string(ms));
  if (on_sleep) on_sleep(ms);
}

uint64_t FakePlatform::MonotonicMs() {
  std::lock_guard<std::recursive_mutex> lock(mu);
  return clock_ms;
}

// The next answer of a scripted list, the last one repeating.
template <typename T>
static T NextAnswer(const std::vector<T>& answers, int asked) {
  // asked counts from 0: a list of two answers gives the first for 0, the second for 1, and still
  // the second for 5. The list must not be empty, or size() - 1 wraps round and the index runs
  // outside it; callers check that first.
  return answers[std::min<size_t>(static_cast<size_t>(asked), answers.size() - 1)];
}

bool FakePlatform::ProcessRunning(const std::string& image_name) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  // The query is counted even when the program has no list, so tests can read the number of
  // attempts either way.
  int asked = process_queries[image_name]++;
  auto it = processes_running.find(image_name);
  return it != processes_running.end() && !it->second.empty() && NextAnswer(it->second, asked);
}

bool FakePlatform::LocalPortAccepts(uint16_t port, uint32_t) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  int asked = port_queries[port]++;
  auto it = ports_accepting.find(port);
  return it == ports_accepting.end() || it->second.empty() || NextAnswer(it->second, asked);
}

std::optional<PortListener> FakePlatform::LocalPortListener(uint16_t port) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  auto it = port_listeners.find(port);
  // An entry wins even when it holds no value, so "cannot tell" is passed on and not replaced by
  // the service lookup below.
  if (it != port_listeners.end()) return it->second;
  auto service = port_services.find(port);
  if (service == port_services.end()) return std::nullopt;
  uint32_t pid = ServiceProcessId(service->second);
  // ServiceProcessId gives 0 for a service whose modelled state is not running, which here means
  // that nobody listens.
  if (pid == 0) return std::nullopt;
  return PortListener{pid, service->second == "ZuvevuVI" ? "mariadbd.exe" : "VelmorServer.exe"};
}

bool FakePlatform::ListDir(const std::string& dir, std::vector<DirEntry>* entries) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  entries->clear();
  Node* d = Find(dir);
  if (!d || !d->is_dir) return false;
  std::string prefix = Key(dir);
  // The key of a drive root already ends in a backslash, so "c:\" stays as it is while "c:\temp"
  // becomes "c:\temp\".
  if (prefix.back() != '\\') prefix += '\\';
  for (auto& [key, node] : nodes_) {
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
    // A further backslash after the prefix means the entry lies deeper, so only direct children
    // are listed.
    if (key.find('\\', prefix.size()) != std::string::npos) continue;
    DirEntry e;
    e.name = FileNamePart(node.path);
    e.is_dir = node.is_dir;
    e.is_link = node.is_link;
    e.size = node.is_dir ? 0 : node.data.size();
    entries->push_back(e);
  }
  return true;
}

bool FakePlatform::CreateDirs(const std::string& dir) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  // The hook is told once, with the full path, even when several parents are created along with
  // it. A folder that exists already is no change and is not announced.
  if (before_change && !Find(dir)) before_change("mkdir", dir);
  MakeDirs(dir);
  return true;
}

bool FakePlatform::CopyFile(const std::string& from, const std::string& to, uint32_t* error) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (before_change) before_change("copy", to);
  // The hooks come before the lookups because they may add or erase nodes, and pointers taken
  // earlier could dangle. A code from on_copy outranks those worked out below; without one, the
  // source is checked first, then the target's folder, then the target itself.
  uint32_t forced = on_copy ? on_copy(from, to) : 0;
  Node* src = Find(from);
  Node* parent = Find(FolderPart(to));
  Node* dest = Find(to);
  uint32_t code = forced;
  if (!code && (!src || src->is_dir)) code = kFileNotFound;
  if (!code && (!parent || !parent->is_dir)) code = kPathNotFound;
  if (!code && dest && (dest->is_dir || dest->read_only)) code = kAccessDenied;
  if (code) {
    *error = code;
    return false;
  }
  std::string data = src->data;
  AddFile(to, data);
  if (on_copied) on_copied(from, to);
  return true;
}

bool FakePlatform::DeleteFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (before_change && Find(path)) before_change("delete", path);
  Node* n = Find(path);
  if (!n || (n->is_dir && !n->is_link) || n->read_only) return false;
  if (n->is_link && n->is_dir) return false;  // a folder link goes with RemoveDir
  // Asked last, so the hook hears only of deletions the fake itself would allow. The erase goes by
  // key and not through n, which the hook may have made stale.
  if (on_delete && !on_delete(path)) return false;
  nodes_.erase(Key(path));
  return true;
}

bool FakePlatform::RemoveDir(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (before_change && Find(path)) before_change("rmdir", path);
  Node* n = Find(path);
  if (!n || !n->is_dir) return false;
  // A real folder must be empty. A folder link is removed as an entry of its own, so that check is
  // skipped for it.
  if (!n->is_link && !Tree(path).empty()) return false;
  nodes_.erase(Key(path));
  return true;
}

bool FakePlatform::Rename(const std::string& from, const std::string& to, uint32_t* error) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (before_change) before_change("rename", from);
  if (uint32_t code = on_rename ? on_rename(from, to) : 0) {
    *error = code;
    return false;
  }
  if (!Find(from)) {
    *error = kFileNotFound;
    return false;
  }
  // The target may not exist in any spelling. A rename that changes only the case of a name is
  // refused too, because Find(to) then finds the source itself.
  if (Find(to)) {
    *error = kAlreadyExists;
    return false;
  }
  if (Node* parent = Find(FolderPart(to)); !parent || !parent->is_dir) {
    *error = kPathNotFound;
    return false;
  }
  std::string from_key = Key(from);
  std::vector<std::pair<std::string, Node>> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    // Takes the entry itself and whatever lies below it. The added backslash keeps out neighbours
    // that merely share the beginning of the name, such as "c:\ab" when "c:\a" is renamed.
    if (it->first == from_key || it->first.rfind(from_key + "\\", 0) == 0) {
      Node node = it->second;
      // Swaps the front of the stored path by length: from "C:\a" to "C:\z", the entry
      // "C:\a\b.txt" keeps "\b.txt" and becomes "C:\z\b.txt". Hence from must be given without a
      // trailing backslash.
      node.path = to + node.path.substr(from.size());
      moved.emplace_back(Key(node.path), node);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  // Inserted only after the walk, so the loop above cannot come across entries it has just moved.
  for (auto& [key, node] : moved) nodes_[key] = node;
  return true;
}

bool FakePlatform::AppendDurably(const std::string& path, const std::string& text,
                                 uint32_t* error) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (before_change) before_change("append", path);
  Node* parent = Find(FolderPart(path));
  Node* n = Find(path);
  uint32_t code = 0;
  // The checks run in order, and on_append is asked only when the folder and file would accept the
  // text. Its answer is assigned inside the condition: 0 leads on to the append, while another
  // code fails it and, for a missing file, leaves an empty one behind. Here error must not be
  // null, as it is written either way.
  if (!parent || !parent->is_dir) code = kPathNotFound;
  else if (n && (n->is_dir || n->read_only)) code = kAccessDenied;
  else if (on_append && (code = on_append(path, text)) != 0 && !n) AddFileLocked(path, "");
  if (code) {
    *error = code;
    return false;
  }
  if (!n) AddFileLocked(path, text);
  else n->data += text;
  *error = 0;
  return true;
}

bool FakePlatform::FileExists(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Node* n = Find(path);
  return n && !n->is_dir;
}

bool FakePlatform::DirExists(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Node* n = Find(path);
  return n && n->is_dir;
}

bool FakePlatform::CreateDirWithSecurity(const std::string& dir, const std::string& sddl,
                                         uint32_t* error) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Node* parent = Find(FolderPart(dir));
  // Only one level is created, so the parent must exist, unlike with CreateDirs. An existing entry
  // fails whether it is a folder or a file, and keeps its recorded access list.
  uint32_t code = Find(dir) ? 183 : (!parent || !parent->is_dir) ? kPathNotFound : 0;  // ERROR_ALREADY_EXISTS
  if (code == 0) {
    if (before_change) before_change("mkdir", dir);
    AddDirLocked(dir);
    security[dir] = sddl;
  }
  if (error) *error = code;
  return code == 0;
}

bool FakePlatform::SetSecurity(const std::string& path, const std::string& sddl, uint32_t* error) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  // A missing path is reported ahead of the scripted error. On failure the list recorded earlier
  // stays in force.
  uint32_t code = !Find(path) ? kPathNotFound : set_security_error;
  if (code == 0) security[path] = sddl;
  if (error) *error = code;
  return code == 0;
}

namespace {

// Administrators, LocalSystem and TrustedInstaller, as SDDL gives them.
bool IsFakeTrustedSid(const std::string& sid) {
  return sid == "SY" || sid == "BA" || sid == "S-1-5-18" || sid == "S-1-5-32-544" ||
         sid == "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
}

// CREATOR OWNER and OWNER RIGHTS.
bool IsFakeOwnerPlaceholder(const std::string& sid) {
  return sid == "CO" || sid == "OW" || sid == "S-1-3-0" || sid == "S-1-3-4";
}

// The mask of an access entry's rights ("FA", "0x1200a9", "GRGX"); a code
// not known here grants everything.
uint32_t FakeRightsMask(const std::string& rights) {
  if (rights.rfind("0x", 0) == 0) return static_cast<uint32_t>(std::stoul(rights.substr(2), nullptr, 16));
  static const std::map<std::string, uint32_t> kCodes = {
      {"GA", 0x10000000u}, {"GR", 0x80000000u}, {"GW", 0x40000000u}, {"GX", 0x20000000u},
      {"FA", 0x1F01FFu},   {"FR", 0x120089u},   {"FW", 0x120116u},   {"FX", 0x1200A0u},
      {"SD", 0x10000u},    {"RC", 0x20000u},    {"WD", 0x40000u},    {"WO", 0x80000u},
      {"CC", 0x1u},        {"DC", 0x2u},        {"LC", 0x4u},        {"SW", 0x8u},
      {"RP", 0x10u},       {"WP", 0x20u},       {"DT", 0x40u},       {"LO", 0x80u},
      {"CR", 0x100u}};
  uint32_t mask = 0;
  // Reads the codes two letters at a time and joins their bits: "GRGX" gives 0x80000000 |
  // 0x20000000 = 0xA0000000. An odd last letter is ignored, and an empty text gives 0.
  for (size_t i = 0; i + 1 < rights.size(); i += 2) {
    auto code = kCodes.find(rights.substr(i, 2));
    if (code == kCodes.end()) return 0xFFFFFFFFu;
    mask |= code->second;
  }
  return mask;
}

}  // namespace

bool FakePlatform::HasTrustedOwner(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (!Find(path)) return false;
  for (const auto& [p, sid] : owners) {
    // owners is keyed by the path as the test wrote it, so both sides are reduced to their key
    // before comparing.
    if (Key(p) == Key(path)) return IsFakeTrustedSid(sid) || sid == this_account_sid;
  }
  return true;
}

// The same rights as the Win32 platform reads from a real list: reading
// (read data, generic read or all), adding (write or append data,
// attributes, extended attributes) and anything else beyond reading and
// running.
OthersAccess FakePlatform::AccessOfOthers(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (!Find(path)) return OthersAccess{};
  // An entry's mask is tested against these sets one by one. FA (0x1F01FF) meets kRead and kAdd
  // and leaves 0xD0040 outside kReadAndRun and kAdd, so others may read, add and change. FW
  // (0x120116) gives only adding, and 0x1200a9 only reading.
  constexpr uint32_t kRead = 0x1u | 0x80000000u | 0x10000000u | 0x02000000u;
  constexpr uint32_t kReadAndRun = 0x1200A9u | 0x80000000u | 0x20000000u;
  constexpr uint32_t kAdd = 0x2u | 0x4u | 0x100u | 0x10u;
  OthersAccess access{false, false, false};
  // On Windows an owner can rewrite the access list whatever it says, so owning the path is enough
  // to set this_account.
  for (const auto& [p, sid] : owners) {
    if (Key(p) == Key(path) && sid == this_account_sid) access.this_account = true;
  }
  for (const auto& [p, sddl] : security) {
    if (Key(p) != Key(path)) continue;
    // In SDDL this flag stands for a null access list, so there are no entries to weigh. Text that
    // cannot be parsed below also ends in the default OthersAccess, and what was gathered up to
    // then is dropped.
    if (sddl.find("NO_ACCESS_CONTROL") != std::string::npos) return OthersAccess{};
    for (size_t open = sddl.find('('); open != std::string::npos; open = sddl.find('(', open + 1)) {
      size_t close = sddl.find(')', open);
      if (close == std::string::npos) return OthersAccess{};
      std::vector<std::string> parts;
      std::string entry = sddl.substr(open + 1, close - open - 1);
      // Splits the entry at semicolons and keeps empty fields, which the count of six relies on:
      // "A;;FA;;;BU" gives A, empty, FA, empty, empty, BU. The last piece passes npos as its
      // length and so takes the rest.
      for (size_t from = 0;;) {
        size_t semi = entry.find(';', from);
        parts.push_back(entry.substr(from, semi == std::string::npos ? semi : semi - from));
        if (semi == std::string::npos) break;
        from = semi + 1;
      }
      if (parts.size() != 6) return OthersAccess{};
      // Deny entries are skipped, not subtracted from what other entries grant, so the answer can
      // name more access than Windows would give but not less on their account.
      if (parts[0] == "D") continue;
      if (parts[0] != "A") return OthersAccess{};
      if (parts[1].find("IO") != std::string::npos) continue;
      if (IsFakeTrustedSid(parts[5]) || IsFakeOwnerPlaceholder(parts[5])) continue;
      uint32_t mask = FakeRightsMask(parts[2]);
      // This process's own account is kept out of the may_ flags. Reading and running are not
      // reported for it; any right beyond them is.
      if (parts[5] == this_account_sid) {
        if (mask & ~kReadAndRun) access.this_account = true;
        continue;
      }
      if (mask & kRead) access.may_read = true;
      if (mask & kAdd) access.may_add = true;
      if (mask & ~(kReadAndRun | kAdd)) access.may_change = true;
    }
  }
  return access;
}

std::string FakePlatform::RandomHex() {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (random_hex.empty()) return kFakeRandomHex;
  std::string next = random_hex.front();
  random_hex.erase(random_hex.begin());
  return next;
}

std::unique_ptr<FolderHold> FakePlatform::HoldFolder(const std::string& dir) {
  // Runs before the lock and the lookup, so the check sees what the hook left: a folder it
  // replaced by a link gives null.
  if (on_hold) on_hold(dir);
  std::lock_guard<std::recursive_mutex> lock(mu);
  Node* n = Find(dir);
  if (!n || !n->is_dir || n->is_link) return nullptr;
  return std::make_unique<FolderHold>();
}

bool FakePlatform::IsLink(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Node* n = Find(path);
  return n && n->is_link;
}

std::unique_ptr<File> FakePlatform::OpenRead(const std::string& path) {
  // A missing file fails before on_open is asked, so the hook is called only for files that exist.
  if (!FileExists(path)) throw OsError(kFileNotFound, ErrorText(kFileNotFound));
  if (uint32_t code = on_open ? on_open(path) : 0) throw OsError(code, ErrorText(code));
  return std::make_unique<FakeFile>(this, path, false);
}

std::unique_ptr<File> FakePlatform::CreateWrite(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Node* parent = Find(FolderPart(path));
  if (!parent || !parent->is_dir) throw OsError(kPathNotFound, ErrorText(kPathNotFound));
  Node* n = Find(path);
  if (n && (n->is_dir || n->read_only)) throw OsError(kAccessDenied, ErrorText(kAccessDenied));
  // The file is there and empty from this moment; what is written arrives at Close. A read-only
  // target was refused above, before its content could be lost.
  AddFile(path, "");
  return std::make_unique<FakeFile>(this, path, true);
}

std::unique_ptr<File> FakePlatform::OpenAppend(const std::string& path, bool new_only) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Node* parent = Find(FolderPart(path));
  if (!parent || !parent->is_dir) throw OsError(kPathNotFound, ErrorText(kPathNotFound));
  Node* n = Find(path);
  // new_only turns any existing file into an error. A link is refused here as well, which
  // CreateWrite does not do.
  if (n && (n->is_dir || n->is_link || n->read_only || new_only)) {
    throw OsError(kAccessDenied, ErrorText(kAccessDenied));
  }
  if (!n) AddFile(path, "");
  return std::make_unique<FakeFile>(this, path, true, true);
}

std::optional<std::string> FakePlatform::GetShellFolder(ShellFolder which) {
  auto it = shell_folders.find(which);
  if (it == shell_folders.end()) return std::nullopt;
  return it->second;
}

void FakePlatform::ComInitialize() { Record("com init"); }
void FakePlatform::ComUninitialize() { Record("com uninit"); }

std::unique_ptr<ShellLink> FakePlatform::CreateShellLink() {
  if (shell_link_error) throw OsError(shell_link_error, ErrorText(shell_link_error));
  return std::make_unique<FakeShellLink>(this);
}

std::unique_ptr<RegistryKey> FakePlatform::CreateLocalMachineKey32(const std::string& path,
                                                                   uint32_t* error) {
  if (registry_open_error) {
    *error = registry_open_error;
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(mu);
  // The lookup alone creates the key with no values, so LocalMachineKeyExists32 finds it before
  // the first value is written.
  registry[path];
  return std::make_unique<FakeRegistryKey>(this, path);
}

DriveType FakePlatform::GetDriveType(char letter) {
  auto it = drives.find(letter);
  return it == drives.end() ? DriveType::kNoRoot : it->second.type;
}

std::optional<uint64_t> FakePlatform::GetDiskFreeBytes(char letter) {
  auto it = drives.find(letter);
  if (it == drives.end()) return std::nullopt;
  return it->second.free;
}

bool FakePlatform::ShellOpen(const std::string& path, const std::string& work_dir) {
  Record("shell open " + path + " | " + work_dir);
  return true;
}

// Held while the returned object lives; refused while another installer
// runs or the lock is held already.
std::unique_ptr<InstallerLock> FakePlatform::TryLockInstaller() {
  class Lock : public InstallerLock {
   public:
    // The lock is a flag in the platform, set here and cleared by the destructor through the
    // pointer, so the platform must outlive the returned object.
    explicit Lock(bool* held) : held_(held) { *held_ = true; }
    ~Lock() override { *held_ = false; }

   private:
    bool* held_;
  };
  if (other_installer_running || lock_held_) return nullptr;
  return std::make_unique<Lock>(&lock_held_);
}

bool FakePlatform::ShellOpenAsDesktopUser(const std::string& path, const std::string& work_dir) {
  if (!desktop_shell) return false;
  Record("desktop shell open " + path + " | " + work_dir);
  return true;
}

ServiceState FakePlatform::QueryServiceState(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  int asked = service_queries[name]++;
  auto it = service_states.find(name);
  // A non-empty scripted list hides service_model altogether: commands that change the modelled
  // state do not show in these answers.
  if (it != service_states.end() && !it->second.empty()) return NextAnswer(it->second, asked);
  auto modelled = service_model.find(name);
  return modelled == service_model.end() ? ServiceState::kRunning : modelled->second;
}

uint32_t FakePlatform::ServiceProcessId(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  auto modelled = service_model.find(name);
  // Only the modelled state decides here; scripted lists in service_states are not consulted. The
  // check precedes service_pids, so a stopped service has the id 0 even when one is set for it.
  if (modelled != service_model.end() && modelled->second != ServiceState::kRunning) return 0;
  auto it = service_pids.find(name);
  if (it != service_pids.end()) return it->second;
  uint32_t pid = 1000;
  // The derived id stays the same for a name: "AB" gives 1000 + 65 + 66 = 1131. Different names
  // can share one, such as "AB" and "BA", so a test that must tell them apart sets service_pids.
  for (unsigned char c : name) pid += c;
  return pid;
}

bool FakePlatform::FlushVolume(const std::string& path) {
  Record("flush volume " + path);
  return !volume_flush_fails;
}

bool FakePlatform::FlushFile(const std::string& path) {
  Record("flush " + path);
  // The attempt is in the journal even when it fails. A missing path fails without asking
  // on_flush.
  return Exists(path) && !(on_flush && !on_flush(path));
}

bool FakePlatform::ClearReadOnly(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Node* n = Find(path);
  if (!n || n->is_dir || n->is_link) return false;
  n->read_only = false;
  return true;
}

std::vector<std::string> FakePlatform::ProgramsUsingFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  for (const auto& [held, programs] : programs_using) {
    if (Key(held) == Key(path)) return programs;
  }
  return {};
}

bool FakePlatform::ReadServiceConfig(const std::string& name, std::string* account,
                                      std::string* command_line) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  auto it = service_configs.find(name);
  if (it == service_configs.end()) return false;
  *account = it->second.first;
  *command_line = it->second.second;
  return true;
}

bool FakePlatform::StartSystemService(const std::string& name, uint32_t* error) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Record("start service " + name);
  auto it = service_start_errors.find(name);
  if (error) *error = it == service_start_errors.end() ? 0 : it->second;
  // A successful start changes neither service_states nor service_model; a test that expects
  // another state afterwards has to script it.
  return it == service_start_errors.end();
}

// One answer of a scripted error map: 0 when the name has none.
static uint32_t ScriptedError(const std::map<std::string, uint32_t>& errors, const std::string& name) {
  auto it = errors.find(name);
  return it == errors.end() ? 0 : it->second;
}

bool FakePlatform::StopSystemService(const std::string& name, uint32_t* error) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Record("stop service " + name);
  uint32_t code = ScriptedError(service_stop_errors, name);
  if (error) *error = code;
  return code == 0;
}

bool FakePlatform::DeleteSystemService(const std::string& name, uint32_t* error) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Record("delete service " + name);
  uint32_t code = ScriptedError(service_delete_errors, name);
  if (error) *error = code;
  if (code != 0) return false;
  // A one-entry list is used because QueryServiceState looks at lists before the model and repeats
  // the last entry, so the service reads as not installed whatever service_model says. A scripted
  // failure returns earlier and leaves everything in place.
  service_states[name] = {ServiceState::kNotInstalled};
  service_queries[name] = 0;
  service_configs.erase(name);
  return true;
}

bool FakePlatform::SetServiceAccount(const std::string& name, const std::string& account,
                                     uint32_t* error) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Record("service account " + name + ": " + account);
  uint32_t code = ScriptedError(service_account_errors, name);
  if (error) *error = code;
  if (code != 0) return false;
  auto it = service_configs.find(name);
  if (it != service_configs.end()) it->second.first = account;
  return true;
}

bool FakePlatform::DeleteAtReboot(const std::string& path) {
  Record("delete at reboot " + path);
  return true;
}

std::optional<std::string> FakePlatform::ReadLocalMachineString32(const std::string& path,
                                                                  const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  auto key = registry.find(path);
  if (key == registry.end()) return std::nullopt;
  for (const FakeRegValue& v : key->second) {
    if (v.name == name && v.type == "REG_SZ") return v.data;
  }
  return std::nullopt;
}

bool FakePlatform::DeleteLocalMachineKey32(const std::string& path, uint32_t* error) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (registry_delete_error) {
    *error = registry_delete_error;
    return false;
  }
  // Removes the entry of exactly this path; keys stored under longer paths stay. Deleting a key
  // that does not exist also succeeds, and error is written only on failure.
  registry.erase(path);
  return true;
}

std::optional<std::string> FakePlatform::ReadShellLinkTarget(const std::string& link_path) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Node* n = Find(link_path);
  // Recognises a link by the content FakeShellLink::Save writes: "lnk C:\a.exe" gives "C:\a.exe".
  // A file with other content, a folder or a missing path gives nothing.
  if (!n || n->is_dir || n->data.rfind("lnk ", 0) != 0) return std::nullopt;
  return n->data.substr(4);
}

}  // namespace velmor
