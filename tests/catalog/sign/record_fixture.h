// Test helper: the catalogue record of a real file, as the scan and the signature pass leave it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalog/records/fnode.h"
#include "catalog/sign/signature.h"
#include "platform/directory.h"

inline std::unique_ptr<FNodeT> ScannedRecord(const std::string& path) {
  platform::DirEntry entry;
  int32_t status = 0;
  EXPECT_TRUE(platform::StatPath(path, entry, status)) << path;
  const size_t slash = path.rfind('/');
  entry.name = path.substr(slash + 1);
  auto node = FNodeT::FromEntry(path.substr(0, slash), entry, -1, 0);
  int32_t crc = -1;
  if (FileSignature(nullptr, path, crc)) node->SetCrc(crc);
  if (node->Kind == kKindGif) node->SetImageSig(GIFSignature(path));
  return node;
}
