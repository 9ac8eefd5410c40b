// Writes the seed corpora of the harnesses: small files made by the program's own writers
// (settings saved, catalogue stored, language file compiled) and short samples of the
// shipped help and language files, terminal input, masks and command lines.
// Usage: fuzz_seeds <corpus folder>; each harness's seeds go to <folder>/<harness>/.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "catalog/records/catalogue_file.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "fuzz/fuzz_support.h"
#include "msg/msg_file.h"

namespace {

using namespace std::string_literals;

std::string corpus;

void Seed(const std::string& harness, const std::string& name, const std::string& bytes) {
  const std::string dir = corpus + "/" + harness;
  mkdir(dir.c_str(), 0755);
  const std::string scratch = fuzz::WriteScratch("seed", bytes);
  if (std::rename(scratch.c_str(), (dir + "/" + name).c_str()) != 0)
    fuzz::Fail("cannot place a seed", dir + "/" + name);
}

std::string Shipped(const std::string& name) {
  return fuzz::ReadWhole(std::string(GEMELLIX_SOURCE_DIR) + "/data/" + name);
}

// The first `count` lines of a text.
std::string FirstLines(const std::string& text, size_t count) {
  size_t end = 0;
  for (size_t i = 0; i < count && end != std::string::npos; ++i) end = text.find('\n', end + 1);
  return end == std::string::npos ? text : text.substr(0, end + 1);
}

void SettingsSeeds() {
  // The shipped settings file as the program saves it, and a small tree it saved.
  StartDir = fuzz::ScratchDir() + "/";
  fuzz::WriteScratch("GEMELLIX.INI", Shipped("GEMELLIX.INI"));
  LoadSettings();
  if (!SettingsFile) fuzz::Fail("the shipped settings file does not load");
  Settings.CompareMethod = 1;
  Settings.Masks[1].Assign("~*.TMP");
  SaveSettings();
  Seed("settings_file", "saved.ini", fuzz::ReadWhole(SettingsFileName()));

  TConfigNode small("ROOT", 1);
  small.SetValue("ROOT:GEMELLIX:SEARCH:DIRECTORIES", "/home/me/Pictures", 1);
  small.SetValue("ROOT:GEMELLIX:MASKS", "*.JPG", 1);
  small.SetValue("ROOT:GEMELLIX:MASKS", "~(THUMB)*.*", 2);
  small.SetValue("ROOT:GEMELLIX:METHOD", "2", 1);
  const std::string smallFile = fuzz::ScratchPath("SMALL.INI");
  if (!small.Save(smallFile)) fuzz::Fail("cannot save a small tree");
  Seed("settings_file", "small.ini", fuzz::ReadWhole(smallFile));
  SettingsFile.reset();
}

void CatalogueSeeds() {
  FSortListT list;
  const TimeStamp stamp = StampFromUnix(1766000000);
  list.Append(FNodeT::Make("/home/me/Pictures", "beach.gif", 48213, stamp, false, true, -1, 0));
  list.Append(FNodeT::Make("/home/me/docs", "letter.txt", 913, stamp, true, false, 0x1C291CA3, 0));
  list.Append(
      FNodeT::Make("/home/me/big", "disk.img", int64_t{5} << 32, stamp, false, false, 0x7A11E5, 0));
  list.Append(FNodeT::Make("/home/me/a.zip>>", "inner/readme.txt", 120, stamp, false, false,
                           0x12345678, 77));
  const std::string file = fuzz::ScratchPath("GEMELLIX.STM");
  StoreStream(list, 2, file);
  Seed("catalogue_file", "four_records.stm", fuzz::ReadWhole(file));
  FSortListT empty;
  StoreStream(empty, 2, file);
  Seed("catalogue_file", "empty.stm", fuzz::ReadWhole(file));
}

void LanguageSeeds() {
  const std::string source = Shipped("ENGLISH.MSG");
  const std::string small = FirstLines(source, 40);
  Seed("msg_compile", "first_texts.msg", small);
  Seed("msg_compile", "quoted.msg", "; comment\n1 'one'\n2 two\n0x3 'three'\n$4 ''\n5h 'five'\n");
  for (const auto& [name, text] : {std::pair{"first_texts.msx", small}, {"whole.msx", source}}) {
    const std::string msg = fuzz::WriteScratch("SEED.MSG", text);
    const std::string msx = fuzz::ScratchPath("SEED.MSX");
    if (!TMsgFile::Compile(msx, msg, kMsgSignature, 0x2A5C)) fuzz::Fail("cannot compile a seed");
    Seed("msx_open", name, fuzz::ReadWhole(msx));
  }
}

void HelpSeeds() {
  const std::string help = Shipped("GEMELLIX.HLP");
  Seed("help_file", "first_topics.hlp", FirstLines(help, 60));
  Seed("help_file", "crlf.hlp",
       "; c\r\n.topic 7 Index\r\nfirst\r\n\r\n.topic -2 Low\r\n.topic 300\r\n\tx\r\n");
}

void KeySeeds() {
  // A control byte before each read: low 5 bits its length, high 3 bits the pause.
  Seed("key_decoder", "letters_arrows.bin",
       "\x01"s +
           "\x05"
           "ab\x1b[A"
           "\x83"
           "\x1b[1"
           "\x02;5"
           "\x01"
           "B");
  Seed("key_decoder", "esc_alone.bin",
       "\x00\x01\x1b\xa1\x1bx\x02"s +
           "\x1bO"
           "\x01P");
  Seed("key_decoder", "mouse_kitty.bin",
       "\x01\x0d\x1b[<0;12;5M\x0d\x1b[<0;12;5m\x07\x1b[?15u\x0a\x1b[?62;22c"s);
  Seed("key_decoder", "utf8_function.bin",
       "\x00\x03\xc3\xa9\xe2\x04\x82\xac\x1b[\x04"
       "15~"
       "\x05\x1b[24;2~"s);
}

void MaskSeeds() {
  Seed("mask_list", "scan_masks.txt",
       std::string("\x82\xff") +
           "*.*\n~*.TMP\n/home/(cache)*.*\n\n/home/me/a.txt\n/home/me/.cache/x.TMP\n/x/y\n");
  Seed("mask_list", "sets.txt",
       std::string("\x83\x0c") + "[A-C,~B]{0-9}*.?X?\n\"~lit\"\n\nABC123.TXT\n/b/C9.EXE\n");
}

void SwitchSeeds() {
  Seed("switches", "search.txt", "/A/home/me\0-m2\0/R3\0/P"s);
  Seed("switches", "quoted.txt", "/B[/home/me/My\0Files]\0-L\"CD\0E\"\0/Q\0/S\0/O"s);
  Seed("switches", "bad.txt", "/Mx\0/R999\0-X\0/H"s);
}

void GifSeeds() {
  // GIF89a, 1x1, a global table of two colours, a graphic control extension, one image.
  const std::string gif =
      "GIF89a\x01\x00\x01\x00\x80\x00\x00"
      "\xff\x00\x00\x00\x00\xff"
      "!\xf9\x04\x01\x00\x00\x00\x00"
      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00"
      "\x02\x02\x44\x01\x00;"s;
  Seed("gif_header", "two_colours.gif", gif);
  // The same with a local colour table of four colours on the image.
  std::string local = gif.substr(0, 36) + "\x81" +
                      "\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0"s + gif.substr(37);
  Seed("gif_header", "local_table.gif", local);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds <corpus folder>\n";
    return 2;
  }
  corpus = argv[1];
  fuzz::UseProgramCatalogue();
  fuzz::QuietReports();
  SettingsSeeds();
  CatalogueSeeds();
  LanguageSeeds();
  HelpSeeds();
  KeySeeds();
  MaskSeeds();
  SwitchSeeds();
  GifSeeds();
  return 0;
}
