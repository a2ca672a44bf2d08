// The suite's resource library: reads the resource script once and answers by id.
//
// The script's format is described at the top of resources/qmxspr50.qrc. Parsing stops at the
// first error, which is kept (file and line) for GetSuiteScriptError and written to stderr; what
// was read before it stays usable.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/library.h"
#include "platform/suite/suite.h"
#include "platform/user/controls.h"
#include "platform/user/cursor.h"
#include "platform/user/dialog.h"
#include "platform/user/keys.h"
#include "platform/user/menu.h"
#include "platform/user/text.h"

namespace {

// Turns a line-based text script into tables of strings, menus, accelerators, shapes and dialogs,
// and makes USER and GDI objects from them on request. ReadScript flattens included scripts into
// one list of lines, and Parser fills `suite.resources` from it, stopping at the first error.
// Lookups go through Resources, which reads the default script on first use. Pointers that the
// Find and Get functions return lead into these tables, so reading another script or resetting
// ends them. Menus are kept as trees of nodes, and BuildMenuItems walks such a tree to make the
// real menu.
struct MenuNode {
  enum Kind { ITEM, SEPARATOR, POPUP } kind = ITEM;
  WORD id = 0;
  std::string text;
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HELP
  std::vector<MenuNode> children;
};

// Shared by icons, cursors and bitmaps. A name that is no PNG file gives a shape with a size but
// no pixels.
struct ShapeDef {
  std::string name;
  int width = 0, height = 0, hotX = 0, hotY = 0;
  bool hasImage = false;  // the name is a PNG file, read into `image`
  SuiteImage image;
};

struct BitmapDef {
  std::string name;
  // `info.name` points at the `name` of this same object, so it is set by ReadScript once the
  // object has its final place in the map.
  SuiteBitmapInfo info{};
  ShapeDef shape;
};

struct SuiteResources {
  std::map<WORD, std::string> strings;
  std::map<WORD, std::vector<MenuNode>> menus;  // the items of each menu bar
  std::map<WORD, std::vector<ACCEL>> accelerators;
  std::map<WORD, ShapeDef> icons;
  std::map<WORD, ShapeDef> cursors;
  std::map<WORD, BitmapDef> bitmaps;
  std::map<WORD, DialogTemplate> dialogs;
  // FindSuiteDialogByName folds the name it is given in the same way, so upper and lower case are
  // alike.
  std::map<std::string, DialogTemplate> namedDialogs;  // by upper-cased name
};

struct SuiteState {
  // Set even when reading fails, so a broken script is not read again at each lookup.
  bool loaded = false;        // the script has been read (set on first use)
  SuiteResources resources;   // written by the parser only
  std::string error;          // first error of the last script read
  HINSTANCE instance = 0;     // the library's instance, made on first request
};

SuiteState suite;

// ---- Tokens ---------------------------------------------------------------------------------

struct Token {
  // Keeps keywords and texts apart: a quoted "end" is a text and does not close a block.
  bool quoted = false;
  std::string text;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits a line into words and quoted texts ("#" outside quotes starts a comment). Adjacent quoted
// texts join into one. False with `error` set for a bad escape or a missing closing quote.
bool SplitLine(const std::string& line, std::vector<Token>& tokens, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // A carriage return counts as a blank, so scripts with CR LF line ends read the same.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= line.size()) {
          error = "text without its closing quote";
          return false;
        }
        char d = line[i++];
        if (d == '"') break;
        if (d != '\\') {
          text.push_back(d);
          continue;
        }
        // A backslash at the very end of the line gives '\0' here, which matches no escape and
        // ends in the error below.
        char e = i < line.size() ? line[i++] : '\0';
        if (e == 't') text.push_back('\t');
        else if (e == 'n') text.push_back('\n');
        else if (e == '"' || e == '\\') text.push_back(e);
        else if (e == 'x' && i + 1 < line.size() && HexDigit(line[i]) >= 0 && HexDigit(line[i + 1]) >= 0) {
          // Two hex digits make one byte: \x41 is 4 * 16 + 1 = 65, the letter A.
          int value = HexDigit(line[i]) * 16 + HexDigit(line[i + 1]);
          // Texts are handed out as C strings, which a zero byte would cut short.
          if (value == 0) {
            error = "\\x00 in a text";
            return false;
          }
          text.push_back(static_cast<char>(value));
          i += 2;
        } else {
          error = "unknown escape in a text";
          return false;
        }
      }
      // "ab" "cd" becomes the one token abcd. An unquoted word between two texts keeps them apart.
      if (!tokens.empty() && tokens.back().quoted) tokens.back().text += text;
      else tokens.push_back(Token{true, text});
    } else {
      // A word also ends at a quote or a "#", so a text may follow it without a blank. The
      // character at `i` is none of these, so the word has at least one character and the loop
      // moves on.
      std::size_t end = line.find_first_of(" \t\r#\"", i);
      if (end == std::string::npos) end = line.size();
      tokens.push_back(Token{false, line.substr(i, end - i)});
      i = end;
    }
  }
  return true;
}

// ---- Images ---------------------------------------------------------------------------------

bool EndsWithPng(const std::string& name) {
  // A shorter name would make the start position of substr wrap around.
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".png";
}

// Reads a PNG file (any colour type and depth, through libpng's simplified reader) into `image`;
// false with `error` set when it cannot be read.
bool ReadPng(const std::string& path, SuiteImage& image, std::string& error) {
  png_image png{};
  // libpng's simplified reader requires the version to be set before the first call.
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    error = path + ": no PNG image (" + png.message + ")";
    return false;
  }
  // Makes libpng convert whatever the file holds to four bytes a pixel. It must be set before
  // PNG_IMAGE_SIZE, which computes from it.
  png.format = PNG_FORMAT_RGBA;
  // The limit lets both sizes fit a WORD and holds the buffer to at most 4096 * 4096 * 4 bytes, 64
  // MiB.
  if (png.width == 0 || png.height == 0 || png.width > 4096 || png.height > 4096) {
    png_image_free(&png);
    error = path + ": an image of " + std::to_string(png.width) + " x " + std::to_string(png.height) + " pixels";
    return false;
  }
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means rows without padding, which the loop below relies on when it takes
  // pixel i at byte i * 4. No background is needed, since the alpha channel is kept.
  if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
    error = path + ": the image cannot be read (" + png.message + ")";
    png_image_free(&png);
    return false;
  }
  image.width = static_cast<WORD>(png.width);
  image.height = static_cast<WORD>(png.height);
  const std::size_t count = static_cast<std::size_t>(png.width) * png.height;
  image.pixels.resize(count);
  // Alpha has its own array under the same index as the colour; LoadSuiteBitmap blends with both.
  image.alpha.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const png_byte* rgba = &bytes[i * 4];
    image.pixels[i] = RGB(rgba[0], rgba[1], rgba[2]);
    image.alpha[i] = rgba[3];
  }
  return true;
}

// ---- Parser ---------------------------------------------------------------------------------

struct Parser {
  std::string folder;  // of the script: PNG files are named relative to it
  std::vector<std::string> lines;
  std::vector<std::string> origins;  // "<file> line <n>" of each line, for the error text
  // It is already one past the line being parsed, so the current line is lineIndex - 1, as Fail
  // uses it.
  std::size_t lineIndex = 0;  // the next line to read
  std::vector<Token> tokens;  // of the current line
  std::string error;

  // Returns false in every case, so a parsing step can end with `return Fail(...)`.
  bool Fail(const std::string& message) {
    // The first message wins. Callers further up may call Fail again while unwinding without
    // hiding the real cause.
    if (error.empty()) {
      std::string where = lineIndex >= 1 && lineIndex <= origins.size() ? origins[lineIndex - 1]
                                                                         : "line " + std::to_string(lineIndex);
      error = where + ": " + message;
    }
    return false;
  }

  // Moves to the next line that holds a token; false at the end or on an error.
  bool NextLine() {
    while (lineIndex < lines.size()) {
      tokens.clear();
      std::string splitError;
      // Advanced before the split, so that an error in this line is reported with its own origin.
      ++lineIndex;
      if (!SplitLine(lines[lineIndex - 1], tokens, splitError)) return Fail(splitError);
      if (!tokens.empty()) return true;
    }
    return false;
  }

  // An index past the last token is simply no match, so optional words can be probed without
  // checking the count first.
  bool IsWord(std::size_t at, const char* word) const {
    return at < tokens.size() && !tokens[at].quoted && tokens[at].text == word;
  }

  // Takes a whole decimal token in the given range; `value` is written on success alone.
  bool Number(std::size_t at, long low, long high, long& value) {
    if (at >= tokens.size() || tokens[at].quoted) return Fail("a number is missing");
    const std::string& text = tokens[at].text;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    // `*end` catches trailing characters, as in "12a". A number too large for long comes back as
    // the largest long and fails the range test.
    if (text.empty() || *end != '\0' || parsed < low || parsed > high)
      return Fail("\"" + text + "\" is no number from " + std::to_string(low) + " to " + std::to_string(high));
    value = parsed;
    return true;
  }

  bool Id(std::size_t at, WORD& id) {
    long value = 0;
    if (!Number(at, 0, 65535, value)) return false;
    id = static_cast<WORD>(value);
    return true;
  }

  bool Text(std::size_t at, std::string& text) {
    if (at >= tokens.size() || !tokens[at].quoted) return Fail("a quoted text is missing");
    text = tokens[at].text;
    return true;
  }

  // `count` is how many tokens the line may have; the first one beyond is named in the error.
  bool NoMore(std::size_t count) {
    if (tokens.size() > count) return Fail("unexpected \"" + tokens[count].text + "\"");
    return true;
  }

  // Tests without inserting. The caller stores the entry later, after the rest of it has been
  // parsed.
  template <class Map>
  bool Unique(Map& map, WORD id, const char* kind) {
    if (map.count(id) != 0) return Fail(std::string("second ") + kind + " " + std::to_string(id));
    return true;
  }

  bool ParseStrings(SuiteResources& out) {
    while (NextLine()) {
      if (IsWord(0, "end")) return NoMore(1);
      WORD id = 0;
      std::string text;
      // The tests run from left to right and stop at the first failure, so the error names the
      // first thing wrong. Strings stored from earlier lines remain.
      if (!Id(0, id) || !Text(1, text) || !NoMore(2) || !Unique(out.strings, id, "string")) return false;
      out.strings[id] = text;
    }
    // NextLine also returns false for a line it could not split. Its error is then already kept
    // and this message is dropped.
    return Fail("\"strings\" without \"end\"");
  }

  // One call reads one level up to its own "end"; a popup reads its children by a nested call,
  // which uses up the popup's "end".
  bool ParseMenuItems(std::vector<MenuNode>& items, int depth) {
    while (NextLine()) {
      MenuNode node;
      if (IsWord(0, "end")) return NoMore(1);
      if (IsWord(0, "separator")) {
        node.kind = MenuNode::SEPARATOR;
        if (!NoMore(1)) return false;
      } else if (IsWord(0, "popup")) {
        node.kind = MenuNode::POPUP;
        if (!Text(1, node.text) || !NoMore(2)) return false;
        // The menu bar is depth 0, so eight popups may lie inside one another and a ninth is
        // refused. This bounds the recursion.
        if (depth >= 8) return Fail("popups nested too deep");
        if (!ParseMenuItems(node.children, depth + 1)) return false;
      } else if (IsWord(0, "item")) {
        if (!Id(1, node.id) || !Text(2, node.text)) return false;
        for (std::size_t at = 3; at < tokens.size(); ++at) {
          if (IsWord(at, "grayed")) node.flags |= MF_GRAYED;
          else if (IsWord(at, "disabled")) node.flags |= MF_DISABLED;
          else if (IsWord(at, "checked")) node.flags |= MF_CHECKED;
          else if (IsWord(at, "help")) node.flags |= MF_HELP;
          else return Fail("unknown item state \"" + tokens[at].text + "\"");
        }
      } else {
        return Fail("\"item\", \"popup\", \"separator\" or \"end\" expected");
      }
      // A popup is added after its children are complete, since the node is copied here.
      items.push_back(node);
    }
    return Fail("menu or popup without \"end\"");
  }

  bool KeyCode(const std::string& name, WORD& key) {
    static const std::map<std::string, int> named = {
        {"Back", VK_BACK},    {"Tab", VK_TAB},       {"Enter", VK_RETURN}, {"Esc", VK_ESCAPE},
        {"Space", VK_SPACE},  {"PgUp", VK_PRIOR},    {"PgDn", VK_NEXT},    {"End", VK_END},
        {"Home", VK_HOME},    {"Left", VK_LEFT},     {"Up", VK_UP},        {"Right", VK_RIGHT},
        {"Down", VK_DOWN},    {"Ins", VK_INSERT},    {"Del", VK_DELETE},   {"Help", VK_HELP},
        {"Add", VK_ADD},      {"Subtract", VK_SUBTRACT}};
    // The virtual key codes of capital letters and digits equal their ASCII codes. A lower-case
    // letter is not accepted and ends as an unknown key.
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
      key = static_cast<WORD>(name[0]);
      return true;
    }
    if (name.size() >= 2 && name[0] == 'F') {
      char* end = nullptr;
      long n = std::strtol(name.c_str() + 1, &end, 10);
      // F5 gives VK_F1 + 4. "F13" or "F1x" fails here and then in the name table, which reports
      // it.
      if (*end == '\0' && n >= 1 && n <= 12) {
        key = static_cast<WORD>(VK_F1 + n - 1);
        return true;
      }
    }
    auto it = named.find(name);
    if (it == named.end()) return Fail("unknown key \"" + name + "\"");
    key = static_cast<WORD>(it->second);
    return true;
  }

  // One entry: Ctrl+Shift+Alt+<key> <command>, or "c" <command> for a typed character.
  bool ParseAccelerator(ACCEL& entry) {
    long command = 0;
    // The command stands second on the line, and it is checked before the key.
    if (!Number(1, 0, 65535, command) || !NoMore(2)) return false;
    entry.cmd = static_cast<WORD>(command);
    if (tokens[0].quoted) {
      if (tokens[0].text.size() != 1) return Fail("a character key is one character");
      entry.fVirt = 0;
      // Through unsigned char, so a character above 127 keeps its value, 0xE4 as 228, instead of
      // being extended with its sign.
      entry.key = static_cast<unsigned char>(tokens[0].text[0]);
      return true;
    }
    entry.fVirt = FVIRTKEY;
    std::string rest = tokens[0].text;
    for (;;) {
      std::size_t plus = rest.find('+');
      // "Ctrl+Shift+F5" loses "Ctrl" and then "Shift", which leaves "F5" for KeyCode. A plus sign
      // at the very end separates nothing, so "Ctrl+" reaches KeyCode whole and is refused.
      if (plus == std::string::npos || plus + 1 == rest.size()) break;
      std::string modifier = rest.substr(0, plus);
      if (modifier == "Ctrl") entry.fVirt |= FCONTROL;
      else if (modifier == "Shift") entry.fVirt |= FSHIFT;
      else if (modifier == "Alt") entry.fVirt |= FALT;
      else return Fail("unknown modifier \"" + modifier + "\"");
      rest = rest.substr(plus + 1);
    }
    return KeyCode(rest, entry.key);
  }

  bool ParseAccelerators(std::vector<ACCEL>& table) {
    while (NextLine()) {
      if (IsWord(0, "end")) {
        if (table.empty()) return Fail("an accelerator table without entries");
        return NoMore(1);
      }
      ACCEL entry{};
      if (!ParseAccelerator(entry)) return false;
      table.push_back(entry);
    }
    return Fail("\"accelerators\" without \"end\"");
  }

  // `at` is the token with the name; width and height follow it, then the hot spot for cursors.
  bool ParseShape(std::size_t at, ShapeDef& shape, bool withHotSpot, long largest = 256) {
    long width = 0, height = 0, hotX = 0, hotY = 0;
    if (!Text(at, shape.name) || !Number(at + 1, 1, largest, width) || !Number(at + 2, 1, largest, height)) return false;
    // The limits come from the size just read: a cursor 32 wide takes a hot spot x from 0 to 31.
    if (withHotSpot && (!Number(at + 3, 0, width - 1, hotX) || !Number(at + 4, 0, height - 1, hotY))) return false;
    if (!NoMore(at + (withHotSpot ? 5 : 3))) return false;
    shape.width = static_cast<int>(width);
    shape.height = static_cast<int>(height);
    shape.hotX = static_cast<int>(hotX);
    shape.hotY = static_cast<int>(hotY);
    // Any other name is kept as a mere name with its size.
    if (!EndsWithPng(shape.name)) return true;
    // Keeps images in the script's own folder; both kinds of slash are refused.
    if (shape.name.find('/') != std::string::npos || shape.name.find('\\') != std::string::npos)
      return Fail("\"" + shape.name + "\": an image names a file in the script's folder");
    std::string readError;
    if (!ReadPng(folder + shape.name, shape.image, readError)) return Fail(readError);
    // LoadSuiteBitmap walks the image by the size given in the script, so a different size in the
    // file would make it read past the pixels or skew the rows.
    if (shape.image.width != width || shape.image.height != height)
      return Fail("\"" + shape.name + "\" is " + std::to_string(shape.image.width) + " x " + std::to_string(shape.image.height) +
                  " pixels, not " + std::to_string(width) + " x " + std::to_string(height));
    shape.hasImage = true;
    return true;
  }

  // One control line of a dialog: <kind> <id> "<text>" <x> <y> <width> <height> [flags].
  bool ParseDialogItem(DialogItemTemplate& item) {
    struct Kind {
      const char* word;
      const char* className;
      DWORD style;
    };
    // The class and the style a control starts with. The flags at the end of its line then add to
    // this style or take from it.
    static const Kind kinds[] = {
        {"pushbutton", "Button", BS_PUSHBUTTON | WS_TABSTOP},
        {"defpushbutton", "Button", BS_DEFPUSHBUTTON | WS_TABSTOP},
        {"checkbox", "Button", BS_AUTOCHECKBOX | WS_TABSTOP},
        {"radiobutton", "Button", BS_AUTORADIOBUTTON},
        {"groupbox", "Button", BS_GROUPBOX},
        {"ownerdrawbutton", "Button", BS_OWNERDRAW | WS_TABSTOP},
        {"edit", "Edit", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
        {"listbox", "ListBox", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
        {"threestate", "Button", BS_AUTO3STATE | WS_TABSTOP},
        {"combobox", "ComboBox", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP},
        {"dropdownlist", "ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {"simplecombo", "ComboBox", CBS_SIMPLE | CBS_AUTOHSCROLL | WS_TABSTOP},
        {"hscrollbar", "ScrollBar", SBS_HORZ},
        {"vscrollbar", "ScrollBar", SBS_VERT},
        {"ltext", "Static", SS_LEFT},
        {"ctext", "Static", SS_CENTER},
        {"rtext", "Static", SS_RIGHT},
        {"ownerdraw", "Static", SS_OWNERDRAW},
    };
    const Kind* kind = nullptr;
    for (const Kind& each : kinds) {
      if (IsWord(0, each.word)) kind = &each;
    }
    if (kind == nullptr) return Fail("a control kind (\"pushbutton\", \"edit\", \"listbox\" ...) or \"end\" expected");
    long x = 0, y = 0, cx = 0, cy = 0;
    if (!Id(1, item.id) || !Text(2, item.text) || !Number(3, 0, 4095, x) || !Number(4, 0, 4095, y) ||
        !Number(5, 0, 4095, cx) || !Number(6, 0, 4095, cy))
      return false;
    // Set before the flags are read, because "sort", "ownerdrawitems" and "hasstrings" choose
    // their style bit by class and are refused for classes other than ListBox and ComboBox.
    item.className = kind->className;
    item.style = kind->style;
    item.x = static_cast<std::int16_t>(x);
    item.y = static_cast<std::int16_t>(y);
    item.cx = static_cast<std::int16_t>(cx);
    item.cy = static_cast<std::int16_t>(cy);
    item.hidden = false;
    // Flags apply from left to right, so of "tabstop" and "notab" the later one wins. With "notab"
    // a pushbutton loses the tab stop its kind brings.
    for (std::size_t at = 7; at < tokens.size(); ++at) {
      if (IsWord(at, "tabstop")) item.style |= WS_TABSTOP;
      else if (IsWord(at, "notab")) item.style &= ~WS_TABSTOP;
      else if (IsWord(at, "group")) item.style |= WS_GROUP;
      else if (IsWord(at, "disabled")) item.style |= WS_DISABLED;
      else if (IsWord(at, "hidden")) item.hidden = true;
      else if (IsWord(at, "sort") && item.className == "ListBox") item.style |= LBS_SORT;
      else if (IsWord(at, "ownerdrawitems") && item.className == "ListBox") item.style |= LBS_OWNERDRAWFIXED;
      else if (IsWord(at, "hasstrings") && item.className == "ListBox") item.style |= LBS_HASSTRINGS;
      else if (IsWord(at, "sort") && item.className == "ComboBox") item.style |= CBS_SORT;
      else if (IsWord(at, "ownerdrawitems") && item.className == "ComboBox") item.style |= CBS_OWNERDRAWFIXED;
      else if (IsWord(at, "hasstrings") && item.className == "ComboBox") item.style |= CBS_HASSTRINGS;
      else return Fail("unknown control flag \"" + tokens[at].text + "\"");
    }
    return true;
  }

  // `id` is the number or name as text and serves the error message alone; the caller files the
  // finished dialog.
  bool ParseDialog(const std::string& id, DialogTemplate& dialog) {
    long x = 0, y = 0, cx = 0, cy = 0;
    if (!Text(2, dialog.caption) || !Number(3, -1, 4095, x) || !Number(4, 0, 4095, y) || !Number(5, 1, 4095, cx) ||
        !Number(6, 1, 4095, cy))
      return false;
    dialog.x = static_cast<std::int16_t>(x);
    dialog.y = static_cast<std::int16_t>(y);
    dialog.cx = static_cast<std::int16_t>(cx);
    dialog.cy = static_cast<std::int16_t>(cy);
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    dialog.helpId = 0;
    // The heading line has seven tokens, or nine with "help" and its id. `at` ends as the number
    // of tokens allowed, which NoMore then checks.
    std::size_t at = 7;
    if (IsWord(at, "help")) {
      if (!Id(at + 1, dialog.helpId)) return false;
      at += 2;
    }
    if (!NoMore(at)) return false;
    while (NextLine()) {
      if (IsWord(0, "end")) return NoMore(1);
      DialogItemTemplate item;
      if (!ParseDialogItem(item)) return false;
      for (const DialogItemTemplate& other : dialog.items) {
        // Control ids must differ within a dialog, except 65535, which any number of controls may
        // share.
        if (other.id == item.id && item.id != 0xFFFF) return Fail("second control " + std::to_string(item.id) + " in dialog " + id);
      }
      dialog.items.push_back(item);
    }
    return Fail("\"dialog\" without \"end\"");
  }

  // Menus, accelerator tables and dialogs are built in a local variable and stored when complete,
  // so an error inside one leaves no half of it in the tables. A "strings" block stores line by
  // line.
  bool ParseTopLevel(SuiteResources& out) {
    WORD id = 0;
    if (IsWord(0, "strings")) return NoMore(1) && ParseStrings(out);
    if (IsWord(0, "string")) {
      std::string text;
      if (!Id(1, id) || !Text(2, text) || !NoMore(3) || !Unique(out.strings, id, "string")) return false;
      out.strings[id] = text;
      return true;
    }
    if (IsWord(0, "menu")) {
      if (!Id(1, id) || !NoMore(2) || !Unique(out.menus, id, "menu")) return false;
      std::vector<MenuNode> items;
      if (!ParseMenuItems(items, 0)) return false;
      out.menus[id] = items;
      return true;
    }
    if (IsWord(0, "accelerators")) {
      if (!Id(1, id) || !NoMore(2) || !Unique(out.accelerators, id, "accelerator table")) return false;
      std::vector<ACCEL> table;
      if (!ParseAccelerators(table)) return false;
      out.accelerators[id] = table;
      return true;
    }
    if (IsWord(0, "icon") || IsWord(0, "cursor")) {
      bool isCursor = IsWord(0, "cursor");
      auto& map = isCursor ? out.cursors : out.icons;
      ShapeDef shape;
      // The id is checked before ParseShape, so a duplicate is reported without reading its image
      // file.
      if (!Id(1, id) || !Unique(map, id, isCursor ? "cursor" : "icon") || !ParseShape(2, shape, isCursor)) return false;
      map[id] = shape;
      return true;
    }
    if (IsWord(0, "bitmap")) {
      ShapeDef shape;
      // Bitmaps may be up to 4096 pixels a side, while icons and cursors keep the default limit of
      // 256.
      if (!Id(1, id) || !Unique(out.bitmaps, id, "bitmap") || !ParseShape(2, shape, false, 4096)) return false;
      // The name pointer stays null here. A pointer to this local string would not survive the
      // copy into the map.
      out.bitmaps[id] = BitmapDef{shape.name, {nullptr, static_cast<WORD>(shape.width), static_cast<WORD>(shape.height)}, shape};
      return true;
    }
    if (IsWord(0, "dialog")) {
      DialogTemplate dialog;
      // A first character that is no digit makes it a named dialog. "12x" is therefore taken for a
      // number and refused by Id.
      if (tokens.size() > 1 && !tokens[1].quoted && !tokens[1].text.empty() &&
          (tokens[1].text[0] < '0' || tokens[1].text[0] > '9')) {
        // A named template: a word that is no number.
        std::string key = tokens[1].text;
        // Folded exactly as FindSuiteDialogByName folds its argument; the two must change
        // together.
        for (char& c : key) c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
        if (out.namedDialogs.count(key) != 0) return Fail("second dialog \"" + tokens[1].text + "\"");
        if (!ParseDialog(tokens[1].text, dialog)) return false;
        out.namedDialogs[key] = dialog;
        return true;
      }
      if (!Id(1, id) || !Unique(out.dialogs, id, "dialog") || !ParseDialog(std::to_string(id), dialog)) return false;
      out.dialogs[id] = dialog;
      return true;
    }
    return Fail("unknown resource kind \"" + tokens[0].text + "\"");
  }

  bool Parse(SuiteResources& out) {
    while (NextLine())
      if (!ParseTopLevel(out)) return false;
    // NextLine gives false both at the end of the script and for a bad line, and the kept error
    // tells which it was.
    return error.empty();
  }
};

std::string DefaultScriptPath() {
  const char* folder = std::getenv("QMX_RESOURCE_DIR");
  // An unset or empty variable falls back to the source folder fixed at compile time.
  std::string base = folder != nullptr && *folder != '\0' ? folder : QMX_SOURCE_DIR "/resources";
  return base + "/qmxspr50.qrc";
}

// Reads the lines of the script at `path` into `lines`, replacing each line `include "<name>"` by
// the lines of the script <name> in the same folder (includes nest up to 8 deep). `origins` gets
// "<file> line <n>" of every line. False, with `error` set, when a file cannot be read.
bool ReadScriptLines(const std::string& path, std::vector<std::string>& lines,
                     std::vector<std::string>& origins, std::string& error, int depth = 0) {
  // Also ends a script that includes itself, directly or through another one.
  if (depth > 8) {
    error = path + ": includes nest too deep";
    return false;
  }
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    error = path + ": cannot be read";
    return false;
  }
  std::vector<std::string> own;
  std::string line;
  // `c` is an int so that the byte 0xFF is not taken for EOF.
  for (int c; (c = std::fgetc(stream)) != EOF;) {
    if (c == '\n') {
      own.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  // Keeps a last line that has no newline at its end.
  if (!line.empty()) own.push_back(line);
  // Closed before the includes are followed, so nested scripts do not hold several files open.
  std::fclose(stream);
  // The folder keeps its slash: "a/b.qrc" splits into "a/" and "b.qrc". Without a slash, npos + 1
  // wraps to 0, the folder is empty and the name is the whole path.
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  std::string name = path.substr(folder.size());
  for (std::size_t i = 0; i < own.size(); ++i) {
    std::vector<Token> tokens;
    std::string splitError;
    // A line that cannot be split is passed on as it is; the parser meets the same error again and
    // reports it with the line's origin.
    if (SplitLine(own[i], tokens, splitError) && tokens.size() == 2 && !tokens[0].quoted &&
        tokens[0].text == "include" && tokens[1].quoted) {
      if (tokens[1].text.find('/') != std::string::npos) {
        error = name + " line " + std::to_string(i + 1) + ": an included script names a file in the same folder";
        return false;
      }
      // The included lines go in at this place, in order, with origins that name their own file.
      if (!ReadScriptLines(folder + tokens[1].text, lines, origins, error, depth + 1)) return false;
      continue;
    }
    lines.push_back(own[i]);
    // Counts the lines of this file alone, so an include above does not shift the numbers in error
    // messages.
    origins.push_back(name + " line " + std::to_string(i + 1));
  }
  return true;
}

// Drops the earlier resources first, even if the new script then fails. Pointers got from the
// earlier ones must not be used after this.
bool ReadScript(const std::string& path) {
  suite.resources = SuiteResources{};
  suite.error.clear();
  suite.loaded = true;
  std::vector<std::string> lines, origins;
  std::string readError;
  if (!ReadScriptLines(path, lines, origins, readError)) {
    suite.error = readError;
    std::fprintf(stderr, "resource library: %s\n", suite.error.c_str());
    return false;
  }
  Parser parser;
  parser.folder = path.substr(0, path.find_last_of('/') + 1);
  parser.lines = std::move(lines);
  parser.origins = std::move(origins);
  bool ok = parser.Parse(suite.resources);
  // Map entries do not move, so the names can be pointed at now that parsing is over. This is done
  // after an error too, since the bitmaps read until then stay usable.
  for (auto& [id, bitmap] : suite.resources.bitmaps) bitmap.info.name = bitmap.name.c_str();
  if (!ok) {
    suite.error = parser.error;
    std::fprintf(stderr, "resource library: %s\n", suite.error.c_str());
  }
  return ok;
}

const SuiteResources& Resources() {
  // A script read earlier by LoadSuiteScript counts as loaded, so the default one does not replace
  // it.
  if (!suite.loaded) ReadScript(DefaultScriptPath());
  return suite.resources;
}

// Builds the items into `menu`; false when USER refuses one.
bool BuildMenuItems(HMENU menu, const std::vector<MenuNode>& items) {
  for (const MenuNode& node : items) {
    if (node.kind == MenuNode::SEPARATOR) {
      if (!AppendMenu(menu, MF_SEPARATOR, 0, nullptr)) return false;
    } else if (node.kind == MenuNode::POPUP) {
      HMENU popup = CreatePopupMenu();
      if (popup == 0) return false;
      // The popup is filled before it is attached. Until AppendMenu succeeds nothing else owns it,
      // so it is destroyed here on failure; afterwards it goes with its parent.
      if (!BuildMenuItems(popup, node.children) || !AppendMenu(menu, MF_POPUP, popup, node.text.c_str())) {
        DestroyMenu(popup);
        return false;
      }
    } else if (!AppendMenu(menu, MF_STRING | node.flags, node.id, node.text.c_str())) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::int16_t LoadSuiteString(WORD id, char* buffer, WORD size) {
  if (buffer == nullptr || size == 0) return 0;
  const auto& strings = Resources().strings;
  auto it = strings.find(id);
  // Emptied before the lookup, so an unknown id leaves an empty text and not the buffer's old
  // content.
  buffer[0] = '\0';
  if (it == strings.end()) return 0;
  // Leaves room for the closing zero and keeps the count within the signed 16-bit result. "Cancel"
  // with a size of 4 gives "Can" and returns 3.
  std::size_t count = std::min<std::size_t>({it->second.size(), static_cast<std::size_t>(size - 1), std::size_t{32767}});
  std::memcpy(buffer, it->second.data(), count);
  buffer[count] = '\0';
  return static_cast<std::int16_t>(count);
}

// Gives an empty text, not null, for an unknown id, so a caller cannot tell it from an empty
// string in the script.
const char* GetSuiteString(WORD id) {
  const auto& strings = Resources().strings;
  auto it = strings.find(id);
  return it == strings.end() ? "" : it->second.c_str();
}

// Makes a new table at each call. ParseAccelerators refuses empty tables, so there is at least one
// entry to pass.
HACCEL LoadSuiteAccelerators(WORD id) {
  const auto& tables = Resources().accelerators;
  auto it = tables.find(id);
  if (it == tables.end()) return 0;
  return CreateAcceleratorTable(it->second.data(), static_cast<int>(it->second.size()));
}

HMENU LoadSuiteMenu(WORD id) {
  const auto& menus = Resources().menus;
  auto it = menus.find(id);
  if (it == menus.end()) return 0;
  HMENU menu = CreateMenu();
  if (menu == 0) return 0;
  if (!BuildMenuItems(menu, it->second)) {
    // Takes the popups already attached with it.
    DestroyMenu(menu);
    return 0;
  }
  return menu;
}

HICON LoadSuiteIcon(WORD id) {
  const auto& icons = Resources().icons;
  auto it = icons.find(id);
  if (it == icons.end()) return 0;
  return CreateIconHandle(GetSuiteDialogInstance(), MAKEINTRESOURCE(id), it->second.width, it->second.height);
}

HCURSOR LoadSuiteCursor(WORD id) {
  const auto& cursors = Resources().cursors;
  auto it = cursors.find(id);
  if (it == cursors.end()) return 0;
  const ShapeDef& shape = it->second;
  return CreateCursorHandle(GetSuiteDialogInstance(), MAKEINTRESOURCE(id), shape.hotX, shape.hotY, shape.width,
                            shape.height);
}

// Keeps one instance as long as the kernel still knows it, and makes a new one otherwise. The
// value can thus change after a kernel reset, so callers ask for it each time.
HINSTANCE GetSuiteDialogInstance() {
  if (suite.instance == 0 || GetModuleNameOfInstance(suite.instance) == nullptr)  // also after a kernel reset
    suite.instance = CreateModuleInstance("QMXSPR50", nullptr);
  SetDialogTemplateSource(suite.instance, FindSuiteDialog);  // again after a USER reset
  SetDialogTemplateNameSource(suite.instance, FindSuiteDialogByName);
  return suite.instance;
}

const DialogTemplate* FindSuiteDialog(WORD id) {
  const auto& dialogs = Resources().dialogs;
  auto found = dialogs.find(id);
  return found != dialogs.end() ? &found->second : nullptr;
}

const SuiteBitmapInfo* FindSuiteBitmap(WORD id) {
  const auto& bitmaps = Resources().bitmaps;
  auto it = bitmaps.find(id);
  return it == bitmaps.end() ? nullptr : &it->second.info;
}

const DialogTemplate* FindSuiteDialogByName(const char* name) {
  if (name == nullptr) return nullptr;
  // A numeric id can arrive inside the pointer itself. It must be recognised before the pointer is
  // read as text, since it is no address.
  if (IS_INTRESOURCE(name)) return FindSuiteDialog(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)));
  std::string key = name;
  for (char& c : key) c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
  const auto& named = Resources().namedDialogs;
  auto found = named.find(key);
  return found != named.end() ? &found->second : nullptr;
}

namespace {

// Fits maps whose values carry hasImage and image themselves. Bitmaps hold these one level deeper,
// in `shape`, hence the separate code in FindSuiteBitmapImage.
template <class Map>
const SuiteImage* ImageIn(const Map& map, WORD id) {
  auto it = map.find(id);
  return it != map.end() && it->second.hasImage ? &it->second.image : nullptr;
}

}  // namespace

const SuiteImage* FindSuiteBitmapImage(WORD id) {
  const auto& bitmaps = Resources().bitmaps;
  auto it = bitmaps.find(id);
  return it != bitmaps.end() && it->second.shape.hasImage ? &it->second.shape.image : nullptr;
}

const SuiteImage* FindSuiteCursorImage(WORD id) { return ImageIn(Resources().cursors, id); }

const SuiteImage* FindSuiteIconImage(WORD id) { return ImageIn(Resources().icons, id); }

HBITMAP LoadSuiteBitmap(WORD id) {
  const SuiteBitmapInfo* info = FindSuiteBitmap(id);
  if (info == nullptr) return 0;
  const SuiteImage* image = FindSuiteBitmapImage(id);
  // Starts all white, which is what a bitmap without a PNG image shows.
  std::vector<COLORREF> pixels(static_cast<std::size_t>(info->width) * info->height, RGB(255, 255, 255));
  if (image != nullptr) {
    // Transparent pixels show the window colour, half-transparent ones are blended over it.
    const COLORREF ground = GetSysColor(COLOR_WINDOW);
    // The image has as many pixels as the bitmap because ParseShape refused any other size.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const COLORREF colour = image->pixels[i];
      const int alpha = image->alpha[i];
      auto blend = [alpha, colour, ground](int shift) {
        int over = static_cast<int>((colour >> shift) & 0xFF);
        int under = static_cast<int>((ground >> shift) & 0xFF);
        // Adding 127 rounds to the nearest value. Alpha 255 gives the image's colour and 0 the
        // ground; black at alpha 128 over white gives (255 * 127 + 127) / 255 = 127.
        return static_cast<BYTE>((over * alpha + under * (255 - alpha) + 127) / 255);
      };
      pixels[i] = RGB(blend(0), blend(8), blend(16));
    }
  }
  // The window colour is mixed in at this point, so a bitmap loaded before that colour changes
  // keeps the old ground.
  return CreateBitmap(info->width, info->height, 1, 32, pixels.data());
}

HBITMAP LoadBitmap(HINSTANCE instance, const char* name) {
  // Answers just for the suite's own instance and for numeric names; everything else gives 0.
  if (instance == 0 || instance != GetSuiteDialogInstance() || name == nullptr || !IS_INTRESOURCE(name)) return 0;
  return LoadSuiteBitmap(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)));
}

// A null path means the default script. Whether it succeeds or not, the resources read before are
// gone.
BOOL LoadSuiteScript(const char* path) { return ReadScript(path == nullptr ? DefaultScriptPath() : path) ? TRUE : FALSE; }

// Does not read the script itself, so before the first lookup the text is empty, as it is after a
// good read.
const char* GetSuiteScriptError() { return suite.error.c_str(); }

// The next lookup reads the default script again, and the next request for the instance makes a
// new one.
void ResetSuiteForTests() {
  ResetSuiteProgressForTests();
  suite.loaded = false;
  suite.resources = SuiteResources{};
  suite.error.clear();
  suite.instance = 0;
}
