#include "message_file/boundary_choice.h"

#include <algorithm>

#include "message/header_interpretation.h"
#include "message_file/mime_boundary_strings.h"
#include "platform/text.h"

namespace qf::message_file {
namespace {

using message::Message;
using Kind = mime::TransferEncodingKind;

constexpr std::size_t kMaxBoundary = 70;  // RFC 2046 5.1.1

bool IsMultipart(std::string_view media) { return platform::StartsWithNoCase(media, "multipart/"); }

// The boundary parameter of a received Content-Type, when it still describes
// the media type the record holds.
std::string ReceivedBoundary(const std::string& header, const std::string& media) {
  const std::string_view received = platform::Trim(std::string_view(header).substr(0, header.find(';')));
  if (!platform::EqualsNoCase(received, media)) return {};
  return message::BoundaryFromContentType(header);
}

// A boundary that can be written back as a quoted parameter value and read as one.
bool IsUsable(std::string_view boundary) {
  if (boundary.empty() || boundary.size() > kMaxBoundary || boundary.back() == ' ') return false;
  for (const char c : boundary) {
    if (c < ' ' || c > '~' || c == '"' || c == '\\') return false;
  }
  return true;
}

// Looks for "--" + boundary anywhere in text passed in pieces; a piece may
// end inside a match. Anywhere, not only at line starts: quoted-printable
// output may break a long line right before it.
class CollisionScan {
 public:
  explicit CollisionScan(const std::vector<std::string>& boundaries) : boundaries_(boundaries) {
    hit_.assign(boundaries.size(), false);
    for (const std::string& b : boundaries) longest_ = std::max(longest_, b.size() + 2);
  }

  void Add(std::string_view piece) {
    std::string joined = carry_;
    joined.append(piece.substr(0, std::min(piece.size(), longest_)));
    Search(joined, carry_.size());  // matches that start in the carry
    Search(piece, piece.size());
    joined = carry_;
    joined.append(piece.substr(piece.size() - std::min(piece.size(), longest_)));
    carry_ = joined.substr(joined.size() - std::min(joined.size(), longest_ - 1));
  }
  // Text whose pieces are lines: no match runs across their ends.
  void AddLine(std::string_view line) {
    carry_.clear();
    Search(line, line.size());
  }
  bool Hit(std::size_t i) const { return hit_[i]; }

 private:
  // Matches that start before `starts_before`.
  void Search(std::string_view text, std::size_t starts_before) {
    for (std::size_t at = text.find("--"); at != std::string_view::npos && at < starts_before;
         at = text.find("--", at + 1)) {
      for (std::size_t i = 0; i < boundaries_.size(); ++i) {
        const std::string& b = boundaries_[i];
        if (!b.empty() && text.size() - at - 2 >= b.size() && platform::EqualsNoCase(text.substr(at + 2, b.size()), b)) {
          hit_[i] = true;
        }
      }
    }
  }

  const std::vector<std::string>& boundaries_;
  std::vector<bool> hit_;
  std::size_t longest_ = 0;
  std::string carry_;
};

// True when the writer puts the part's data in base64, where no "--" can stand.
bool WrittenInBase64(const message::MessagePart& part) {
  if (part.ContentTransfer == Kind::kBase64) return true;
  return part.PartType() == message::mptAttachment && part.ContentTransfer.Empty() &&
         !platform::StartsWithNoCase(part.ContentType, "message/");
}

void ScanPart(message::MessagePart& part, CollisionScan& scan) {
  if (WrittenInBase64(part)) return;
  if (auto* text = dynamic_cast<message::TextPart*>(&part)) {
    for (const std::string& line : text->Body) scan.AddLine(line);
    return;
  }
  auto& attachment = dynamic_cast<message::Attachment&>(part);
  message::AttachmentReading data(attachment);
  std::string scratch;
  for (std::string_view block; !(block = data.Stream().ReadView(1 << 16, scratch)).empty();) scan.Add(block);
}

// A seed that is the same whenever the same received message is written.
std::uint64_t SeedOf(const Message& record) {
  std::uint64_t h = 14695981039346656037u;
  for (const std::string& line : record.Headers.Lines) {
    for (const unsigned char c : line) h = (h ^ c) * 1099511628211u;
    h = (h ^ '\n') * 1099511628211u;
  }
  return h;
}

}  // namespace

BoundaryChoice::BoundaryChoice(Message& record) {
  const std::size_t count = record.MessageParts.Count();
  boundaries_.assign(count + 1, {});
  // The message's own even under a type that is no multipart: parts are
  // written under a boundary whatever the type says.
  boundaries_[0] = ReceivedBoundary(record.Headers.HeaderValue("Content-Type"), record.ContentType);
  holds_.assign(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const message::MessagePart& part = record.MessageParts[i];
    if (part.ParentPart >= 0 && static_cast<std::size_t>(part.ParentPart) < count) holds_[part.ParentPart] = true;
    if (!IsMultipart(part.ContentType)) continue;
    boundaries_[i + 1] = ReceivedBoundary(part.Headers.HeaderValue("Content-Type"), part.ContentType);
    if (!boundaries_[i + 1].empty()) holds_[i] = true;
  }
  for (std::size_t i = 0; i <= count; ++i) {
    if (!IsUsable(boundaries_[i])) boundaries_[i].clear();
  }
  // A boundary that an enclosing multipart has too would end that one early.
  // Parents come before their parts; a record that says otherwise ends the walk.
  for (std::size_t i = 0; i < count; ++i) {
    std::string& own = boundaries_[i + 1];
    int below = static_cast<int>(i);
    for (int up = record.MessageParts[i].ParentPart; !own.empty() && up < below;) {
      if (platform::EqualsNoCase(Of(up), own)) own.clear();
      if (up < 0) break;
      below = up;
      up = record.MessageParts[static_cast<std::size_t>(up)].ParentPart;
    }
  }
  CollisionScan scan(boundaries_);
  if (std::any_of(boundaries_.begin(), boundaries_.end(), [](const std::string& b) { return !b.empty(); })) {
    for (std::size_t i = 0; i < count; ++i) ScanPart(record.MessageParts[i], scan);
  }
  const bool received = !record.Headers.Lines.empty();
  const std::uint64_t seed = SeedOf(record);
  for (std::size_t i = 0; i <= count; ++i) {
    if (i > 0 && !(IsMultipart(record.MessageParts[i - 1].ContentType) && holds_[i - 1])) continue;
    if (scan.Hit(i)) boundaries_[i].clear();
    if (boundaries_[i].empty()) {
      boundaries_[i] = received ? MIMEBoundaryStrings::NewBoundary(seed + i) : MIMEBoundaryStrings::NewBoundary();
    }
  }
}

bool BoundaryChoice::Holds(int part) const {
  return part >= 0 && static_cast<std::size_t>(part) < holds_.size() && holds_[static_cast<std::size_t>(part)];
}

const std::string& BoundaryChoice::Of(int part) const {
  static const std::string kNone;
  const std::size_t i = static_cast<std::size_t>(part + 1);
  return i < boundaries_.size() ? boundaries_[i] : kNone;
}

}  // namespace qf::message_file
