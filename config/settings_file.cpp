// The settings file: text lines, the node tree, its reader and writer, and value look-ups.
#include "config/settings_file.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "msg/msg_source.h"
#include "msg/status.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace {

constexpr size_t kMaxText = 255;
constexpr int32_t kOutOfMemory = 8;

// Texts of the file are cut to 255 bytes, never inside a UTF-8 character.
std::string_view CutText(std::string_view text) { return utf8::CutToBytes(text, kMaxText); }

bool IsStripped(char c) { return static_cast<uint8_t>(c) <= 32; }

// Removes leading and trailing characters with a code of 32 or less.
std::string_view Strip(std::string_view text) {
  while (!text.empty() && IsStripped(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsStripped(text.back())) text.remove_suffix(1);
  return text;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(platform::UpperCaseByte(static_cast<uint8_t>(c)));
  return upper;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && platform::CompareIgnoringCase(a, b) == 0;
}

// The words of a path: ':' separates them, empty words (runs of ':', ':' at the ends)
// do not count.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) words.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The text a value line or AddValue stores: what follows the first '=', stripped.
std::string_view ValuePart(std::string_view text) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return text;
  return Strip(text.substr(equals + 1));
}

// A line feed inside a name or a value would split it into lines of their own and change
// the structure of the file when it is read back; it is written as a blank. A carriage
// return inside a line reads back as it was and is kept.
std::string OneLine(std::string_view text) {
  std::string line(text);
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

// Whether a name line reads back as the same name: an empty line or one beginning with a
// comment mark or a brace reads as something else, and blanks at either end are stripped.
bool WritableName(std::string_view name) {
  if (name.empty() || IsStripped(name.front()) || IsStripped(name.back())) return false;
  return std::string_view("{}*;").find(name.front()) == std::string_view::npos;
}

// A name that begins with a brace; it can be written on a "{" line (see WriteChildren).
bool BraceName(std::string_view name) {
  return !name.empty() && name.front() == '{' && !IsStripped(name.back()) &&
         name.find('\n') == std::string_view::npos;
}

// A text read from the file: cut to 255 bytes, then stripped again, so that a cut that
// ends on a blank does not leave one that the next reading would remove.
std::string_view ReadText(std::string_view text) { return Strip(CutText(text)); }

std::string Indent(int level) {
  return std::string(static_cast<size_t>(4 * std::max(level, 0)), ' ');
}

// The read operations accept paths without the root word.
std::string WithRoot(std::string_view path) {
  if (!path.empty() && path.front() == '>') return std::string(path);
  return ">:" + std::string(path);
}

std::optional<int32_t> ParseInteger(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return ParseMsgInteger(text);
}

}  // namespace

// ---- TConfigValue

void TConfigValue::SetText(std::string_view text) { text_ = CutText(text); }

// ---- TConfigText

std::unique_ptr<TConfigText> TConfigText::OpenRead(const std::string& fileName) {
  // A FIFO, device or directory in the file's place is a file that cannot be opened.
  platform::File file;
  if (!file.Open(fileName, platform::OpenMode::OwnRead)) {
    LastStatus = file.Status();
    return nullptr;
  }
  std::unique_ptr<TConfigText> text(new TConfigText(fileName, kReading));
  char buffer[8192];
  for (;;) {
    const int64_t got = file.Read(buffer, sizeof buffer);
    if (got < 0) {
      LastStatus = file.Status();
      return nullptr;
    }
    if (got == 0) break;
    text->contents_.append(buffer, static_cast<size_t>(got));
  }
  file.Close();
  LastStatus = 0;
  return text;
}

std::unique_ptr<TConfigText> TConfigText::OpenWrite(const std::string& fileName) {
  LastStatus = 0;
  return std::unique_ptr<TConfigText>(new TConfigText(fileName, kWriting));
}

bool TConfigText::ReadLine(std::string& line) {
  if (mode_ != kReading || readPos_ >= contents_.size()) return false;
  size_t end = contents_.find('\n', readPos_);
  const size_t next = end == std::string::npos ? contents_.size() : end + 1;
  if (end == std::string::npos) end = contents_.size();
  if (end > readPos_ && contents_[end - 1] == '\r') --end;
  line.assign(contents_, readPos_, end - readPos_);
  readPos_ = next;
  return true;
}

bool TConfigText::WriteLine(std::string_view line) {
  if (mode_ != kWriting) return false;
  contents_.append(line).push_back('\n');
  return true;
}

bool TConfigText::Close() {
  const uint8_t mode = std::exchange(mode_, kClosed);
  if (mode != kWriting) return true;
  int32_t status = 0;
  // Rewritten in place, the file holds the lines, but the folder refused a new file:
  // that is still reported.
  const bool written =
      platform::ReplaceOwnFile(fileName_, contents_, status) == platform::ReplaceResult::Replaced;
  contents_.clear();
  if (!written) LastStatus = status;
  return written;
}

// ---- TConfigNode

TConfigNode::TConfigNode(std::string_view name, uint8_t level)
    : name_(UpperCase(CutText(name))), level_(level) {}

TConfigNode::~TConfigNode() = default;

std::unique_ptr<TConfigNode> TConfigNode::Load(std::string_view name, TConfigText& file,
                                               uint8_t level) {
  try {
    auto node = std::make_unique<TConfigNode>(name, level);
    if (!node->LoadBody(file)) return nullptr;
    return node;
  } catch (const std::bad_alloc&) {
    LastStatus = kOutOfMemory;
    return nullptr;
  }
}

bool TConfigNode::LoadBody(TConfigText& file) {
  std::string previous;
  bool previousIsValue = false;
  std::string raw;
  while (file.ReadLine(raw)) {
    const std::string_view line = Strip(raw);
    if (line.empty() || line.front() == '*' || line.front() == ';') continue;
    if (line.front() == '}') return true;
    const bool isValue = line.front() != '{' && line.find('=') != std::string_view::npos;
    if (line.front() == '{') {
      if (level_ >= kMaxLevel) {
        LastStatus = kOutOfMemory;
        return false;
      }
      // A line holding '=' right before a '{' names the child and is no value: a node
      // named "=" would otherwise gain an empty value each time it is saved and read.
      if (previousIsValue) values_.pop_back();
      auto child = Load(ReadText(previous), file, static_cast<uint8_t>(level_ + 1));
      if (!child) return false;
      children_.push_back(std::move(child));
    } else if (isValue) {
      values_.push_back(std::make_unique<TConfigValue>(ReadText(ValuePart(line))));
    }
    previous = line;
    previousIsValue = isValue;
  }
  return true;
}

bool TConfigNode::WriteHeader(TConfigText&) { return true; }

bool TConfigNode::Save(const std::string& fileName) {
  auto writer = TConfigText::OpenWrite(fileName);
  if (!writer) return false;
  if (!WriteHeader(*writer) || !WriteNode(*writer, "")) return false;
  return writer->Close();
}

bool TConfigNode::WriteNode(TConfigText& writer, std::string_view exclude) const {
  // The root has no name line and no braces.
  if (!WriteChildren(writer, exclude)) return false;
  return WriteValues(writer);
}

bool TConfigNode::WriteValues(TConfigText& writer) const {
  const std::string valueIndent = Indent(level_ - 1) + "= ";
  for (const auto& value : values_) {
    if (!writer.WriteLine(valueIndent + OneLine(value->Text()))) return false;
  }
  return true;
}

// A child is named by the last line read before its "{" line. Most names stand on a line
// of their own. One that begins with "{" cannot (it would open a block); it is written as
// the "{" line of the sibling before it instead, since that is the last line read before
// its own "{" once that sibling's block is closed. A first child has no such sibling: an
// empty, nameless block (which a save leaves out again) carries the name.
bool TConfigNode::WriteChildren(TConfigText& writer, std::string_view exclude) const {
  std::vector<const TConfigNode*> kept;
  for (const auto& child : children_) {
    if (!SameText(child->name_, exclude) &&
        (WritableName(child->name_) || BraceName(child->name_))) {
      kept.push_back(child.get());
    }
  }
  const std::string indent = Indent(level_ - 1);
  for (size_t i = 0; i < kept.size(); ++i) {
    const TConfigNode& child = *kept[i];
    const bool braced = BraceName(child.name_);
    if (braced && i == 0) {
      if (!writer.WriteLine(indent + child.name_) || !writer.WriteLine(indent + "}")) return false;
    } else if (!braced && !writer.WriteLine(indent + OneLine(child.name_))) {
      return false;
    }
    const bool nextBraced = i + 1 < kept.size() && BraceName(kept[i + 1]->name_);
    if (!writer.WriteLine(indent + (nextBraced ? kept[i + 1]->name_ : std::string("{"))))
      return false;
    if (!child.WriteChildren(writer, exclude) || !child.WriteValues(writer)) return false;
    if (!writer.WriteLine(indent + "}")) return false;
  }
  return true;
}

bool SameTree(const TConfigNode& a, const TConfigNode& b) {
  if (a.Name() != b.Name() || a.Values().size() != b.Values().size()) return false;
  for (size_t i = 0; i < a.Values().size(); ++i) {
    if (a.Values()[i]->Text() != b.Values()[i]->Text()) return false;
  }
  auto saved = [](const TConfigNode& node) {
    std::vector<const TConfigNode*> children;
    for (const auto& child : node.Children()) {
      if (WritableName(child->Name()) || BraceName(child->Name())) children.push_back(child.get());
    }
    return children;
  };
  const std::vector<const TConfigNode*> ca = saved(a);
  const std::vector<const TConfigNode*> cb = saved(b);
  if (ca.size() != cb.size()) return false;
  for (size_t i = 0; i < ca.size(); ++i) {
    if (!SameTree(*ca[i], *cb[i])) return false;
  }
  return true;
}

TConfigNode* TConfigNode::FindNodeAt(const std::vector<std::string_view>& words) {
  const size_t k = level_;
  if (words.size() < k || !SameText(words[k - 1], name_)) return nullptr;
  if (words.size() == k) return this;
  for (const auto& child : children_) {
    if (TConfigNode* found = child->FindNodeAt(words)) return found;
  }
  return nullptr;
}

TConfigNode* TConfigNode::FindNode(std::string_view path) { return FindNodeAt(SplitPath(path)); }

bool TConfigNode::EnsureWords(const std::vector<std::string_view>& words) {
  const size_t k = level_;
  if (words.size() < k || !SameText(words[k - 1], name_)) return false;
  if (words.size() == k) return true;
  for (const auto& child : children_) {
    if (child->EnsureWords(words)) return true;
  }
  if (level_ >= kMaxLevel) {
    LastStatus = kOutOfMemory;
    return false;
  }
  try {
    children_.push_back(std::make_unique<TConfigNode>(words[k], static_cast<uint8_t>(level_ + 1)));
  } catch (const std::bad_alloc&) {
    LastStatus = kOutOfMemory;
    return false;
  }
  return children_.back()->EnsureWords(words);
}

bool TConfigNode::EnsurePath(std::string_view path) { return EnsureWords(SplitPath(path)); }

TConfigValue* TConfigNode::FindValue(std::string_view text) {
  for (const auto& value : values_) {
    if (SameText(value->Text(), text)) return value.get();
  }
  return nullptr;
}

std::string TConfigNode::ValueText(int index) const {
  if (index < 1 || static_cast<size_t>(index) > values_.size()) return {};
  return values_[static_cast<size_t>(index) - 1]->Text();
}

int TConfigNode::ValueCount(std::string_view path) {
  const TConfigNode* node = FindNode(path);
  return node ? static_cast<int>(node->values_.size()) : 0;
}

bool TConfigNode::AddValue(std::string_view path, std::string_view text) {
  TConfigNode* node = FindNode(path);
  if (!node) return false;
  try {
    node->values_.push_back(std::make_unique<TConfigValue>(ValuePart(text)));
  } catch (const std::bad_alloc&) {
    LastStatus = kOutOfMemory;
    return false;
  }
  return true;
}

bool TConfigNode::SetValue(std::string_view path, std::string_view text, int index) {
  if (!EnsurePath(path)) return false;
  TConfigNode* node = FindNode(path);
  if (!node) return false;
  if (index >= 1 && static_cast<size_t>(index) <= node->values_.size()) {
    node->values_[static_cast<size_t>(index) - 1]->SetText(text);
    return true;
  }
  // Appended as given: the '=' rule of AddValue would cut a text such as "a=b" to "b" the
  // first time it is stored and keep it whole every later time.
  try {
    node->values_.push_back(std::make_unique<TConfigValue>(text));
  } catch (const std::bad_alloc&) {
    LastStatus = kOutOfMemory;
    return false;
  }
  return true;
}

bool TConfigNode::ReplaceValue(std::string_view path, std::string_view oldText,
                               std::string_view newText) {
  TConfigNode* node = FindNode(path);
  if (!node) return false;
  if (TConfigValue* value = node->FindValue(oldText)) {
    value->SetText(newText);
    return true;
  }
  return AddValue(path, newText);
}

bool TConfigNode::DeleteValue(std::string_view path, std::string_view text) {
  TConfigNode* node = FindNode(path);
  if (!node) return false;
  auto& values = node->values_;
  const auto found = std::find_if(values.begin(), values.end(),
                                  [&](const auto& value) { return SameText(value->Text(), text); });
  if (found == values.end()) return false;
  values.erase(found);
  return true;
}

bool TConfigNode::TruncateValues(std::string_view path, int keep) {
  TConfigNode* node = FindNode(path);
  if (!node) return false;
  const size_t kept = static_cast<size_t>(std::max(keep, 0));
  if (node->values_.size() > kept) node->values_.resize(kept);
  return true;
}

bool TConfigNode::GetString(std::string_view path, int index, std::string& text) {
  const TConfigNode* node = FindNode(WithRoot(path));
  if (!node) return false;
  text = node->ValueText(index);
  return !text.empty();
}

bool TConfigNode::GetInteger(std::string_view path, int index, int32_t& number) {
  std::string text;
  if (!GetString(path, index, text)) return false;
  const std::optional<int32_t> value = ParseInteger(text);
  if (!value) return false;
  number = *value;
  return true;
}

bool TConfigNode::GetBoolean(std::string_view path, int index, bool& flag) {
  const TConfigNode* node = FindNode(WithRoot(path));
  if (!node) return false;
  const std::string text = UpperCase(node->ValueText(index));
  flag = text.find("YES") != std::string::npos;
  return flag || text.find("NO") != std::string::npos;
}
