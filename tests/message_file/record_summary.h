#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "message/attachment_file.h"
#include "message/message.h"
#include "platform/stream.h"

namespace qf::test {

// The bytes of an attachment part, in memory or in its file. Reading opens
// and closes the part's stream, which changes nothing a test looks at.
inline std::string AttachmentData(const message::MessagePart& part) {
  auto& attachment = const_cast<message::Attachment&>(dynamic_cast<const message::Attachment&>(part));
  platform::MemoryStream bytes;
  attachment.ExportStream(bytes);
  return bytes.TakeData();
}

// A short FNV-1a digest of bytes, for summaries.
inline std::string Digest(const std::string& bytes) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", h);
  return text;
}

// Everything a reader fills into a record, as text that two reads can be
// compared by: subject, body lines, and per part its kind, type, charset,
// transfer encoding, name, parent and data.
inline std::string Summary(const message::Message& m, bool with_transfer = true) {
  std::vector<std::string> lines = m.Body;
  if (!with_transfer && !lines.empty() && lines.front() == "This is a multi-part message in MIME format") {
    lines.erase(lines.begin());
  }
  std::string s = "subject=" + m.Subject + " body=" + std::to_string(lines.size());
  std::string body;
  for (const std::string& line : lines) body += line + "\n";
  s += ":" + Digest(body);
  if (!m.Epilogue.empty()) s += " epilogue=" + std::to_string(m.Epilogue.size());
  for (std::size_t i = 0; i < m.MessageParts.Count(); ++i) {
    const message::MessagePart& p = m.MessageParts[i];
    s += " | " + std::string(p.PartType() == message::mptText ? "text " : "file ") + p.ContentType + " cs=" + p.CharSet +
         (with_transfer ? " cte=" + p.ContentTransfer.Text() : std::string()) + " parent=" + std::to_string(p.ParentPart);
    if (p.PartType() == message::mptText) {
      std::string text;
      for (const std::string& line : dynamic_cast<const message::TextPart&>(p).Body) text += line + "\n";
      s += " lines=" + std::to_string(dynamic_cast<const message::TextPart&>(p).Body.size()) + ":" + Digest(text);
    } else {
      const std::string data = AttachmentData(p);
      s += " name=" + dynamic_cast<const message::Attachment&>(p).FileName + " bytes=" + std::to_string(data.size()) +
           ":" + Digest(data);
    }
  }
  return s;
}

}  // namespace qf::test
