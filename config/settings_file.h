// The settings file: a tree of named nodes with text values, the record and category lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One value of a node: a text of up to 255 bytes.
class TConfigValue {
 public:
  explicit TConfigValue(std::string_view text) { SetText(text); }
  virtual ~TConfigValue() = default;

  const std::string& Text() const { return text_; }
  // Stores `text` unchanged, cut to 255 bytes.
  void SetText(std::string_view text);

 private:
  std::string text_;
};

// A text file read or written one line at a time. Reading takes the whole file into
// memory when it is opened; writing collects the lines and Close puts them in place of
// the file in one step (platform::ReplaceOwnFile: a new file beside it, renamed over it),
// so the old file stays whole until the new one is complete; a file that is not the
// user's to replace is kept as it is. Lines are written with a line feed; lines read may
// end in a line feed or a carriage return and line feed.
class TConfigText {
 public:
  enum Mode : uint8_t { kClosed = 0, kReading = 1, kWriting = 2 };

  // None when no regular file of that name exists or it cannot be read; the reason is in
  // LastStatus (2 for a missing file, 5 for something other than a regular file).
  static std::unique_ptr<TConfigText> OpenRead(const std::string& fileName);
  // A file to be written; nothing reaches the disk before Close.
  static std::unique_ptr<TConfigText> OpenWrite(const std::string& fileName);
  // Closes; lines written but not committed by Close are dropped, the old file untouched.
  virtual ~TConfigText() = default;

  // Reading only: the next line, without its line end. False when no line is left. A last
  // line without a line end is delivered too.
  virtual bool ReadLine(std::string& line);
  // Writing only: appends `line` and a line end.
  virtual bool WriteLine(std::string_view line);
  // Writing: replaces the file with the lines written; false with LastStatus set when
  // that fails (the old file is then unchanged) or when the folder took no new file and
  // the old one was rewritten in place. Reading: just closes.
  bool Close();
  uint8_t CurrentMode() const { return mode_; }

 private:
  TConfigText(std::string fileName, uint8_t mode) : fileName_(std::move(fileName)), mode_(mode) {}

  std::string fileName_;
  uint8_t mode_;
  std::string contents_;  // the file read, or the lines written so far
  size_t readPos_ = 0;
};

// One node of the tree: its name (upper case), its depth (the root is level 1), its
// children and its values in file order. Paths are words joined by ':' ("a:b:c"); runs of
// ':' count as one and ':' at either end is ignored; word k names a node of level k.
// Names compare ignoring case. Value numbers start at 1.
class TConfigNode {
 public:
  static constexpr int kMaxLevel = 255;  // the level is a byte; deeper nodes are refused

  TConfigNode(std::string_view name, uint8_t level);
  virtual ~TConfigNode();
  TConfigNode(const TConfigNode&) = delete;
  TConfigNode& operator=(const TConfigNode&) = delete;

  // Reads a node named `name` of `level` from `file` up to its closing "}" or the end of
  // the file. None with LastStatus 8 when a node or value cannot be made (or the nesting
  // is deeper than kMaxLevel).
  static std::unique_ptr<TConfigNode> Load(std::string_view name, TConfigText& file, uint8_t level);

  // Writes nothing; answers true. The settings file writes its comment header here.
  virtual bool WriteHeader(TConfigText& writer);
  // Writes the header and the whole tree to `fileName`, replacing the old file only when
  // all of it could be written.
  virtual bool Save(const std::string& fileName);

  TConfigNode* FindNode(std::string_view path);
  // Makes the missing nodes of `path`; false when its first words do not lead to this node
  // (or out of memory, LastStatus 8).
  bool EnsurePath(std::string_view path);
  // The first value of this node equal to `text` ignoring case.
  TConfigValue* FindValue(std::string_view text);
  // The text of value `index`; empty when there is no such value.
  std::string ValueText(int index) const;
  // The number of values of the node of `path`; 0 when there is no such node.
  int ValueCount(std::string_view path);

  // Appends a value to the existing node of `path`. As a line of the file is read, a text
  // holding '=' keeps only what follows its first '=', stripped.
  bool AddValue(std::string_view path, std::string_view text);
  // Makes the path, then sets value `index` to `text`, or appends `text` when there is no
  // such value (whatever `index` was). Either way the text is stored unchanged.
  bool SetValue(std::string_view path, std::string_view text, int index);
  // Sets the first value equal to oldText (ignoring case) to newText, or appends newText.
  bool ReplaceValue(std::string_view path, std::string_view oldText, std::string_view newText);
  // Removes the first value equal to `text` (ignoring case); false when there is none.
  bool DeleteValue(std::string_view path, std::string_view text);
  // Removes every value after the first `keep` of the node of `path`.
  bool TruncateValues(std::string_view path, int keep);

  // The read operations put ">:" in front of a path that does not begin with '>'.
  // GetString: false with `text` unchanged when there is no node; otherwise text := value
  // `index` (empty when missing) and the answer is whether it is non-empty.
  bool GetString(std::string_view path, int index, std::string& text);
  // Reads the value as a signed 32-bit number: decimal, or hexadecimal with a trailing
  // 'h', a leading "0x" or a leading '$'; blanks around it are ignored. `number` is
  // changed only on success.
  bool GetInteger(std::string_view path, int index, int32_t& number);
  // flag := the value contains "YES" (ignoring case); the answer is whether it contains
  // "YES" or "NO". `flag` is unchanged when there is no node.
  bool GetBoolean(std::string_view path, int index, bool& flag);

  const std::string& Name() const { return name_; }
  uint8_t Level() const { return level_; }
  const std::vector<std::unique_ptr<TConfigNode>>& Children() const { return children_; }
  const std::vector<std::unique_ptr<TConfigValue>>& Values() const { return values_; }

 protected:
  // Reads this node's lines (children and values) from `file`.
  bool LoadBody(TConfigText& file);

 private:
  bool WriteNode(TConfigText& writer, std::string_view exclude) const;
  bool WriteChildren(TConfigText& writer, std::string_view exclude) const;
  bool WriteValues(TConfigText& writer) const;
  TConfigNode* FindNodeAt(const std::vector<std::string_view>& words);
  bool EnsureWords(const std::vector<std::string_view>& words);

  std::vector<std::unique_ptr<TConfigNode>> children_;
  std::vector<std::unique_ptr<TConfigValue>> values_;
  std::string name_;
  uint8_t level_;
};

// Whether two trees are the same as a save writes them: names, values in order and
// children in order, leaving out the nodes a save leaves out (nameless ones). A tree read, saved and read again is the
// same tree as the first by this measure.
bool SameTree(const TConfigNode& a, const TConfigNode& b);

// The settings object: the root of the tree read from the settings file, with the
// file-category lists. Category numbers are 0..5; except in CategoryOf, 5 counts as 2.
class TSettingsFile : public TConfigNode {
 public:
  // Reads the tree from `fileName`. None when the file is missing or unreadable, or the
  // load fails (LastStatus 8).
  static std::unique_ptr<TSettingsFile> Load(const std::string& fileName);
  TSettingsFile();

  // The comment header of messages 255..268 and two blank lines.
  bool WriteHeader(TConfigText& writer) override;

  // The common beginning of all settings paths (messages 161 and 288).
  const std::string& KeyPrefix() const { return keyPrefix_; }

  // The category whose extension list holds the extension of fileName (0..4, or 5 as
  // found in the UNKNOWN list); 5 when none does.
  int CategoryOf(std::string_view fileName);
  std::string CategoryViewer(int category);
  int ExtensionCount(int category);
  // Extension `index` (from 1) in upper case; empty when there is none.
  std::string GetExtension(int category, int index);
  // Fails when the settings file has no extension list for the category.
  bool AddExtension(int category, std::string_view ext);
  bool ReplaceExtension(int category, std::string_view oldExt, std::string_view newExt);
  bool DeleteExtension(int category, std::string_view ext);

  std::string ExtensionListPath(int category) const;
  std::string ViewerPath(int category) const;

 private:
  std::string keyPrefix_;
};

// The current directory at start, ending in '/'; the first place the settings file is
// looked for. Start-up sets it before the first LoadSettings.
extern std::string StartDir;
// The folder of the sample settings file shipped with the program (ProgramDir), ending in
// '/'; start-up sets it. Empty: there is no sample.
extern std::string SampleSettingsDir;
// The user's configuration folder, ending in '/'; empty means the platform's
// (${XDG_CONFIG_HOME:-~/.config}/gemellix/). Tests point it elsewhere.
extern std::string UserSettingsDir;

// Where the settings are read from and where a save writes them. The first that exists
// of StartDir + "GEMELLIX.INI" and the configuration folder's GEMELLIX.INI is both; when
// neither exists the settings come from the sample and are saved to the configuration
// folder's file, so the sample itself is never written.
struct SettingsPlace {
  std::string readFrom;
  std::string saveTo;
  bool saveCreatesFolder = false;  // saveTo lies in the configuration folder, made on saving
};
SettingsPlace FindSettingsPlace();
// The file the next SaveSettings writes: the place found by the last LoadSettings.
std::string SettingsFileName();

// The settings object of the process; none when no settings file or sample could be read.
extern std::unique_ptr<TSettingsFile> SettingsFile;

// Destroys the settings object, gives Settings its defaults and reads the settings file
// found by FindSettingsPlace into a new object and from there into Settings. Without a
// readable file there is no object and Settings keeps its defaults.
void LoadSettings();
// Writes Settings into the settings object (an empty one when there is none), saves it to
// SettingsFileName() and loads the settings again. Only the user's OK in the setup
// dialog calls it: the program never writes a settings file on its own. A save that makes
// a new settings file (none was read, or the sample was) gives every category without an
// extension list the sample's list (DefaultExtensions). A failed save is reported, leaves
// the old file as it was and keeps Settings as accepted for this run.
void SaveSettings();

// The viewer program for a file: the viewer of its category, empty without a settings object.
std::string ViewerForFile(std::string_view fileName);
