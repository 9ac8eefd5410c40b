// Fuzzes the catalogue file reader: whatever records it takes from a file must encode and
// decode again to the same records, and encoding those gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/records/catalogue_file.h"
#include "catalog/records/fsort_list.h"
#include "fuzz/fuzz_support.h"

namespace {

// Every field of every record, one line each.
std::string Describe(const FSortListT& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    if (node == nullptr) {
      out += "(empty)\n";
      continue;
    }
    out += "[" + node->FullName + "] crc " + std::to_string(node->Crc) + " image " +
           std::to_string(node->ImageSig) + " size " + std::to_string(node->DiskSize) + " packed " +
           std::to_string(node->PackedSize) + " cmp " + std::to_string(node->CmpSize) + " stamp " +
           std::to_string(node->Stamp.Days) + "/" + std::to_string(node->Stamp.Secs) + " flags " +
           std::to_string(node->OnDisk) + std::to_string(node->ArchiveAttr) +
           std::to_string(node->ReadOnlyAttr) + std::to_string(node->DelFlag) + " kind " +
           std::to_string(node->Kind) + "\n";
  }
  return out;
}

}  // namespace

int fuzz::CheckInput(const uint8_t* data, size_t size) {
  FSortListT first;
  int32_t status = 0;
  DecodeCatalogue(fuzz::AsText(data, size), first, status);

  const std::string encoded = EncodeCatalogue(first);
  FSortListT second;
  if (!DecodeCatalogue(encoded, second, status))
    fuzz::Fail("an encoded catalogue does not decode", "status " + std::to_string(status));
  const std::string before = Describe(first);
  const std::string after = Describe(second);
  if (before != after)
    fuzz::Fail("decode, encode, decode gives other records", before + "---\n" + after);
  if (EncodeCatalogue(second) != encoded) fuzz::Fail("the same records encode to other bytes");
  return 0;
}
