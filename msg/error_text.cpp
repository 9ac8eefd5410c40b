// Status codes as texts: class prefixes and the texts of the system, run-time and framework codes.
#include "msg/error_text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Turns a numeric status code into readable text by splitting it into a class and an error part
// and looking the error part up in a fixed table. ErrorText is the entry point: it settles the
// special cases first, asks FindText for the table row, then puts the class prefix in front. The
// table must stay in ascending order because FindText halves its way through it, and IsSorted
// proves that order while compiling. All data here is constant, so calls share no changing state
// and need no set-up. RebuildIfStale and OpenMsgFiles, among others, pass the result to
// ReportError, and FatalErrorText cuts it to 80 characters.
struct CodeText {
  // Holds the error part alone, without its class. Lookups use the remainder of a division by
  // 10000, so a row numbered 10000 or higher could not be found.
  int32_t code;
  // Points at a string literal, which lives as long as the program, so the pointer can be handed
  // on without copying or freeing.
  const char* text;
};

// Sorted by code, for a binary search.
constexpr CodeText kCodeTexts[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Insufficient Memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {19, "The drive is currently write-protected"},
    {20, "The system cannot find the device specified"},
    {21, "The drive is not ready"},
    {22, "The device does not recognize the command"},
    {23, "Data error (cyclic redundancy check)"},
    {24, "The command length is incorrect"},
    {25, "The drive cannot locate a specific area or track on the disk"},
    {26, "The specified disk or diskette cannot be accessed"},
    {27, "The drive cannot find the sector (area) requested"},
    {28, "Printer out of paper or not enough space to create spool file"},
    {29, "The system cannot write to the specified device"},
    {30, "The system cannot read from the specified device"},
    {31, "A device attached to the system is not functioning"},
    {32, "The file is already being used by another process"},
    {33, "A portion of the file is locked by another process"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer is out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {211, "Call to abstract method"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
    {215, "Arithmetic overflow error"},
    {216, "General Protection fault"},
    {217, "Unhandled Exception"},
    {219, "Invalid Typecast"},
    {1000, "File is empty"},
    {1101, "Unknown object id read from stream"},
    {1102, "Load constructor failed within Get or GetPtr"},
    {1103, "Attempt to read/write bad data"},
    {1200, "Can't add entry if name is blank"},
    {1201, "Error packing OpLibrary"},
    {1202, "Bad signature in directory"},
    {2000, "Queue is full. new element rejected"},
    {2001, "Queue is empty. no element returned"},
    {2002, "String array from text file exceeds 64K"},
    {2020, "Directory full--can't add entry"},
    {2050, "Cannot add command due to partial match"},
    {2051, "Cannot add command due to full key table"},
    {2100, "Insufficient EMS memory to allocate"},
    {2101, "Error allocating EMS page"},
    {2102, "EMS operation failed because no EMS available"},
    {2103, "Error mapping EMS page"},
    {2104, "Cannot deallocate EMS handle"},
    {2110, "Error moving memory to/from XMS"},
    {2111, "Insufficient XMS memory to allocate"},
    {2112, "Unable to free XMS handle"},
    {2113, "No XMS memory present"},
    {2114, "Element size is not even"},
    {2200, "Too many files to fit into directory buffer"},
    {7000, "Field is required"},
    {7001, "Bad format (number/date/time, etc."},
    {7002, "Value entered is out of range"},
    {7003, "Field contains blanks"},
    {7004, "Field contains a partial entry"},
    {7005, "Field contains an illegal character"},
    {7100, "Search string not found"},
    {7101, "Cannot write output to screen"},
    {7102, "Invalid number entered"},
    {7110, "Edit buffer is full"},
    {7111, "Line too long, CRLF inserted"},
    {7112, "Max line limit would be exceeded"},
    {7113, "Max line limit already exceeded"},
    {7114, "File truncated"},
    {7115, "File too large to fit in buffer"},
    {7116, "Block not marked or hidden"},
    {7117, "Marker not set"},
    {7200, "Divide overflow"},
    {7201, "Error returned by 80x87 coprocessor"},
    {7300, "No pick selection made"},
    {7400, "Name already in use"},
    {7401, "OpLibrary entry not found"},
    {8000, "String is already in string set"},
    {8010, "User object not registered with stream"},
    {8011, "Attempt to register duplicate object id"},
    {8012, "User pointer not registered with stream"},
    {8050, "Element size is zero"},
    {8051, "Incorrect dimensions for disk file"},
    {8052, "Specified row is out of range"},
    {8053, "Specified column is out of range"},
    {8054, "Specified file is not a OpLarray file"},
    {8055, "Element size is too big"},
    {8056, "An invalid dimension was specified"},
    {8057, "Less than one page in RAM"},
    {8058, "Error flushing large array file"},
    {8100, "Bad coordinates specified for a window"},
    {8101, "Window must be active for this operation"},
    {8102, "Window must be current for this operation"},
    {8103, "Window must be inactive for this operation"},
    {8104, "Stacked window not accessible"},
    {8105, "Zoomed window cannot be zoomed again"},
    {8106, "Invalid header or hot spot index"},
    {8107, "Window must be sizeable for this operation"},
    {8108, "No command processor is available"},
    {8109, "Operation is not valid on a child window"},
    {8200, "Attempt to pick from empty list"},
    {8201, "Invalid pick orientation"},
    {8202, "Invalid pick command handler"},
    {8220, "Invalid help file format"},
    {8221, "No help for specified topic"},
    {8222, "Pointer for bound-in help not registered"},
    {8300, "Too many fields in a selector/entry screen"},
    {8301, "Bad coordinates for a field"},
    {8302, "Virtual screen not allocated"},
    {8303, "Selector/entry screen has no fields"},
    {8305, "Attempt to position cursor on non-existent field"},
    {8306, "Can't add window field to ScrollingEntryScreen"},
    {8307, "Child window already has parent or is active"},
    {8400, "Specified Printer type is invalid"},
    {8401, "Printer position out of range"},
    {8402, "No printer position routine specified"},
    {8403, "Stack overflow in font stack"},
    {8404, "Stack underflow in font stack"},
    {8405, "Stack overflow in a byte stack"},
    {8406, "No BasePrinterPtr specified for Printer"},
    {8420, "Page to be printed has no active fields"},
    {8421, "Attempt to add field when no block defined"},
    {8422, "FieldID represents non-existent field"},
    {8423, "Diagonal lines not allowed"},
    {8500, "Nil pointer where there shouldn't be one"},
    {8501, "Bad parameter to a procedure"},
    {8600, "File is not a gif file"},
    {8601, "No Global Color table found"},
    {8602, "Image descriptor preceeded by other unknown data"},
    {8603, "Block has no data"},
    {8604, "Unexpected EOF"},
    {8605, "Bad code size"},
    {8606, "Bad code was found"},
    {8607, "Bit size went beyond 12 bits"},
    {8608, "Error in extension block"},
};

// Compares each row with the one before it. Being constexpr, it can run inside the static_assert
// below, so it costs nothing at run time.
constexpr bool IsSorted() {
  for (size_t i = 1; i < std::size(kCodeTexts); ++i) {
    // Equal codes fail as well as descending ones: with two rows for one code, the search would
    // only ever return the first.
    if (kCodeTexts[i - 1].code >= kCodeTexts[i].code) return false;
  }
  return true;
}
// A row added in the wrong place stops the build here; otherwise some codes could silently be
// reported as unknown.
static_assert(IsSorted(), "the code table must stay sorted for the binary search");

// Looks up an error part, not a whole status code, and answers nullptr when the table has no such
// row. The caller must test for that before using the text.
const char* FindText(int32_t error) {
  // Finds the first row whose code is not below the wanted one. The comparison takes a row on the
  // left and a plain number on the right, so no CodeText has to be built for the key.
  auto it = std::lower_bound(std::begin(kCodeTexts), std::end(kCodeTexts), error,
                             [](const CodeText& entry, int32_t code) { return entry.code < code; });
  // The search also stops at a neighbour when the code is absent: 7 lands on the row for 8, and
  // the equality test rejects it. Anything above 8608 gives the end position, which must be ruled
  // out before the row is read.
  return (it != std::end(kCodeTexts) && it->code == error) ? it->text : nullptr;
}

// Indexed by the class, so the order matters: 0 is etFatal and 3 is etMessage.
constexpr std::array<std::string_view, 4> kClassPrefixes = {"etFatal + ", "etNonFatal + ",
                                                            "etWarning + ", "etMessage + "};

// A whole status code, class 1 with error 300, unlike the two limits below, which are error parts.
constexpr int32_t kUserAbort = 10300;
// Both limits are inclusive and cover the last nine rows of the table. An image text added after
// 8608 would get a prefix unless the upper limit moves too.
constexpr int32_t kImageFirst = 8600;
constexpr int32_t kImageLast = 8608;

}  // namespace

// The order of the tests matters: the zero and abort cases come before the lookup because neither
// has a row in the table. For example, 20008 splits into class 2 and error 8 and gives "etWarning
// + Insufficient Memory".
std::string ErrorText(int32_t code) {
  // C++ division truncates toward zero, as the class and error parts are defined.
  const int32_t errorClass = code / 10000;
  // The remainder keeps the sign of the code: -2 stays -2, matches no row and ends as "Run-time
  // error -2".
  const int32_t error = code % 10000;
  // Applies to every class, so 10000 gives an empty text just as 0 does.
  if (error == 0) return {};
  // Compares the whole code, so error 300 in another class is not an abort: 20300 gives "Run-time
  // error 20300".
  if (code == kUserAbort) return "User Abort";
  const char* text = FindText(error);
  // Prints the full code rather than the error part, so the class is not lost: 10999 gives
  // "Run-time error 10999".
  if (text == nullptr) return kRunTimeErrorHeading + std::to_string(code);
  // Tests the error part, so the class is dropped for these texts: 8604 and 18604 both give
  // "Unexpected EOF".
  if (error >= kImageFirst && error <= kImageLast) return text;
  std::string result;
  // Keeps the index inside the prefix array. A class of 4 or more leaves the prefix empty, so
  // 40002 gives just "File not found".
  if (errorClass >= 0 && errorClass < static_cast<int32_t>(kClassPrefixes.size())) {
    result = kClassPrefixes[static_cast<size_t>(errorClass)];
  }
  return result + text;
}
