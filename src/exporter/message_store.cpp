/*
 * Turns archive formats into words and back; parsing compares with the words ArchiveFormatName
 * gives, so both directions agree.
 */
#include "exporter/message_store.h"

#include "platform/text.h"

namespace qf::exporter {

MessageStore::~MessageStore() = default;

std::optional<ArchiveFormat> ArchiveFormatFromName(std::string_view name) {
  // A format missing from this list would have a name but never be recognised by it.
  for (const ArchiveFormat format : {ArchiveFormat::kEml, ArchiveFormat::kMaildir, ArchiveFormat::kMbox}) {
    if (platform::EqualsNoCase(name, ArchiveFormatName(format))) return format;
  }
  return std::nullopt;
}

std::string_view ArchiveFormatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kMaildir:
      return "maildir";
    case ArchiveFormat::kMbox:
      return "mbox";
    case ArchiveFormat::kEml:
      break;
  }
  return "eml";
}

}  // namespace qf::exporter
