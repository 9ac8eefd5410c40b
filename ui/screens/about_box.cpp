// The About box: its texts are kept scrambled in the program and unscrambled only to be shown.
#include "ui/screens/about_box.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "config/settings.h"
#include "msg/error_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "sound/sound_player.h"
#include "ui/widgets/msg_box.h"

namespace ui {

namespace {

constexpr int32_t kAboutHelpTopic = 200;

// The chime of the box: started when the box opens, stopped and closed when it goes.
class AboutChime {
 public:
  AboutChime(const std::string& soundFolder, sound::SoundCommands& commands) {
    if (Settings.Beeps == 0 || soundFolder.empty()) return;
    player_ = TSoundPlayer::Create(commands);
    if (!player_) return;
    player_->AddSong(soundFolder + GetMsg(kMsgChimeFile));
    player_->PlayBackGround(0);
  }
  ~AboutChime() {
    if (player_) player_->AbortAll();
  }
  AboutChime(const AboutChime&) = delete;
  AboutChime& operator=(const AboutChime&) = delete;

 private:
  std::unique_ptr<TSoundPlayer> player_;
};

// A text scrambled at compile time: every byte XOR a key that moves along the text, so
// the words do not stand in the binary as plain text.
template <size_t N>
struct Scrambled {
  std::array<char, N> bytes{};
  consteval Scrambled(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<char>(text[i] ^ KeyAt(i));
  }
  static constexpr char KeyAt(size_t i) { return static_cast<char>(0x5A + 7 * i); }
  std::string Plain() const {
    std::string text;
    for (size_t i = 0; i + 1 < N; ++i) text += static_cast<char>(bytes[i] ^ KeyAt(i));
    return text;
  }
};

constexpr Scrambled kTitle("About GEMELLIX");
constexpr Scrambled kText1("GEMELLIX version ");
constexpr Scrambled kText2("Duplicate File Finder");
constexpr Scrambled kText3("for Linux terminals");
constexpr Scrambled kText4("Finds files with the same name, the same size,");
constexpr Scrambled kText5("or the same size and CRC-32 signature.");
constexpr Scrambled kText6("Every deletion asks first, and a file is");
constexpr Scrambled kText7("deleted only while another copy survives.");
constexpr Scrambled kText8("Read-only files and files not yet backed up");
constexpr Scrambled kText9("get a question of their own.");
constexpr Scrambled kText10("F1 gives help on every screen.");
constexpr Scrambled kText11("Written in C++20 by the GEMELLIX developers.");
constexpr Scrambled kText12("Thank you for using GEMELLIX!");

}  // namespace

std::string AboutTitle() { return kTitle.Plain(); }

std::vector<std::string> AboutLines() {
  // Empty lines after the 3rd, 5th, 9th and 10th texts, and one at the end.
  return {kText1.Plain() + PrgRev,
          kText2.Plain(),
          kText3.Plain(),
          "",
          kText4.Plain(),
          kText5.Plain(),
          "",
          kText6.Plain(),
          kText7.Plain(),
          kText8.Plain(),
          kText9.Plain(),
          "",
          kText10.Plain(),
          "",
          kText11.Plain(),
          kText12.Plain(),
          ""};
}

void ShowAboutBox(const std::string& soundFolder, sound::SoundCommands& commands) {
  AboutChime chime(soundFolder, commands);
  auto box = TMsgBox::Create(AboutTitle(), ButtonKind::Ok, ButtonKind::None, ButtonKind::None,
                             kAboutHelpTopic);
  if (!box) return;
  for (const std::string& line : AboutLines()) box->AddLine(line, kAlignCenter);
  box->Process();
  box->Erase();
}

}  // namespace ui
