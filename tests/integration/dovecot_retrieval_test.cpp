// Fetching real messages from the private Dovecot: sizes, headers, whole
// messages with their parts and attachment bytes, and the \Seen flag.
#include <gtest/gtest.h>

#include "../message_file/record_summary.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "dovecot_server.h"
#include "imap/imap_client.h"
#include "message/attachment_file.h"
#include "mime/base64.h"
#include "mime/binhex.h"
#include "mime/codec.h"
#include "mime/message_encoder.h"
#include "platform/stream.h"
#include "platform/tls_socket_handler.h"
#include "test_certificates.h"

namespace qf {
namespace {

// Delivers generated messages to a real server, fetches them back through the IMAP client and
// compares sizes, text and attachment bytes with what was put in. One test walks a folder covering
// several transfer encodings and part structures without TLS; the other goes over TLS and adds the
// header fetch and the progress callback. Expected values are kept beside the generated text, and
// FirstAttachment and FirstText pull the matching pieces out of a parsed message. OpenInbox has to
// succeed before anything can be fetched.
std::string AttachmentBytes(std::size_t size) {
  std::string bytes(size, '\0');
  // The product alone repeats every 256 bytes; the i / 251 term shifts it, so byte 0 is 0 but byte
  // 256 is 1, and a lost or doubled block changes the data.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
  return bytes;
}

// The text part contains a line with a single dot. That would end a message in SMTP or POP3 but is
// plain content in IMAP, and it must come back as a line of its own.
std::string MixedMessage(const std::string& attachment) {
  mime::EncoderMIME encoder;
  return "From: Sender <sender@example.org>\r\nTo: alice@example.org\r\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
         "Date: Mon, 14 Dec 2026 10:00:00 +0100\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"=_b\"\r\n\r\n--=_b\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "Gr=C3=BC=C3=9Fe aus dem Test.\r\n.\r\n--=_b\r\nContent-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         mime::EncodeText(encoder, attachment) + "\r\n--=_b--\r\n";
}

// Encodes `data` with one of the attachment encoders of the MIME layer.
std::string Encoded(mime::MessageEncoder&& encoder, const std::string& data) {
  platform::MemoryStream source(data);
  platform::MemoryStream target;
  // Uuencoding writes the file name into its begin line, so a name is set before encoding.
  encoder.Filename = "f.bin";
  encoder.EncodeAttachment(source, target);
  return target.Data();
}

std::string BinHex(const std::string& data) {
  platform::MemoryStream source(data);
  platform::MemoryStream target;
  mime::EncodeBinHexFile("a.bin", source, target);
  return target.Data();
}

// Ties a message to what the parser should find in it. An empty attachment means that none is
// expected, while an empty first_text means that the text is not checked.
struct Generated {
  std::string text;        // the message as delivered
  std::string attachment;  // the decoded bytes of its one attachment
  std::vector<std::string> first_text;  // the lines of its first text part (or body)
};

// Messages from 1 KB to 20 MB: plain, alternative, nested multiparts, and an
// attachment in each transfer encoding.
std::vector<Generated> GeneratedFolder() {
  const std::string text = "Hello,\r\nthis is line two.\r\n";
  // Ends with the delimiter that opens the second part, so whatever is appended starts with that
  // part's headers.
  const std::string mixed_head =
      "Subject: generated\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
      "Content-Type: text/plain\r\n\r\n" + text + "--m\r\n";
  // Puts body, already encoded, into the second part and keeps bytes as the expected result. A CR
  // LF is added only where the body lacks one, because the line break before a closing delimiter
  // belongs to the delimiter and not to the content.
  const auto attach = [&](const std::string& encoding, const std::string& body, const std::string& bytes) {
    return Generated{mixed_head + "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                                  "filename=a.bin\r\nContent-Transfer-Encoding: " + encoding + "\r\n\r\n" + body +
                         (body.size() >= 2 && body.substr(body.size() - 2) == "\r\n" ? "" : "\r\n") + "--m--\r\n",
                     bytes, {"Hello,", "this is line two."}};
  };
  // Has an equals sign, a tab at the end of a line and a line starting with a dot, and ends
  // without a line break, so an added or lost one would show.
  const std::string text_bytes = "line one\r\nline two with = and tabs\t\r\n.starts with a dot";
  const std::string binary = AttachmentBytes(70000);
  std::string no_line_ends = binary;  // quoted-printable line breaks stand for CR LF only
  no_line_ends.erase(std::remove_if(no_line_ends.begin(), no_line_ends.end(), [](char c) { return c == '\r' || c == '\n'; }),
                     no_line_ends.end());
  std::vector<Generated> folder;
  folder.push_back({"Subject: plain\r\n\r\n" + std::string(1000, 'p') + "\r\n", "", {std::string(1000, 'p')}});
  folder.push_back({"Subject: alt\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n"
                    "--a\r\nContent-Type: text/plain\r\n\r\nplain\r\n--a\r\nContent-Type: text/html\r\n\r\n"
                    "<b>html</b>\r\n--a--\r\n",
                    "", {"plain"}});
  // Three levels deep: mixed holds related, which holds alternative. No text is expected here, so
  // size, attachment and flag are what gets checked.
  folder.push_back({"Subject: nested\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\n"
                    "Content-Type: multipart/related; boundary=r\r\n\r\n--r\r\nContent-Type: multipart/alternative; "
                    "boundary=i\r\n\r\n--i\r\nContent-Type: text/plain\r\n\r\ndeep\r\n--i--\r\n--r--\r\n--o\r\n"
                    "Content-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                        Encoded(mime::MessageEncoderMIME(), "GIF89a") + "--o--\r\n",
                    "GIF89a", {}});
  folder.push_back(attach("base64", Encoded(mime::MessageEncoderMIME(), binary), binary));
  folder.push_back(
      attach("quoted-printable", Encoded(mime::MessageEncoderQuotedPrintable(), no_line_ends), no_line_ends));
  folder.push_back(attach("7bit", text_bytes, text_bytes));
  folder.push_back(attach("8bit", "gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"));
  // Built by hand because attach() always writes a Content-Transfer-Encoding header, whereas
  // BinHex is announced by the content type alone.
  folder.push_back({mixed_head + "Content-Type: application/mac-binhex40; name=a.bin\r\n\r\n" +
                        BinHex(binary) + "\r\n--m--\r\n",
                    binary, {"Hello,", "this is line two."}});
  // No MIME headers at all: the uuencoded block sits in a plain body, and the lines around it must
  // remain as the text.
  folder.push_back({"Subject: uu\r\n\r\nHello,\r\n" + Encoded(mime::MessageEncoderUUE(), binary) + "bye\r\n", binary,
                    {"Hello,", "bye"}});
  // 20971520 bytes, which base64 turns into 27962028 characters before line breaks.
  const std::string big = AttachmentBytes(20u << 20);
  folder.push_back(attach("base64", Encoded(mime::MessageEncoderMIME(), big), big));
  return folder;
}

// Goes by the part's class, not its content type. A message without attachments gives an empty
// string, which matches the empty field in Generated.
std::string FirstAttachment(const message::Message& m) {
  for (std::size_t i = 0; i < m.MessageParts.Count(); ++i) {
    if (dynamic_cast<const message::AttachmentFile*>(&m.MessageParts[i]) != nullptr) {
      return test::AttachmentData(m.MessageParts[i]);
    }
  }
  return {};
}

// Text parts with an empty body are passed over. Messages that are not split into parts have their
// lines in the message's own Body, hence the fallback.
std::vector<std::string> FirstText(const message::Message& m) {
  for (std::size_t i = 0; i < m.MessageParts.Count(); ++i) {
    const auto* part = dynamic_cast<const message::TextPart*>(&m.MessageParts[i]);
    if (part != nullptr && !part->Body.empty()) return part->Body;
  }
  return m.Body;
}

// Logs in as the test user and selects INBOX.
void OpenInbox(imap::ImapClient& client, platform::TlsSocketHandler& handler, const std::string& host,
               std::uint16_t port, bool tls) {
  // The client is given the handler's address, so callers declare the handler first and it
  // outlives the client.
  client.SetIOHandler(&handler);
  if (tls) client.SetUseTLS(imap::UseTLSMode::utUseImplicitTLS);
  client.Host = host;
  client.Port = port;
  client.Username = test::DovecotServer::kUser;
  client.Password = platform::Secret(test::DovecotServer::kPassword);
  // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own checks.
  ASSERT_TRUE(client.Connect(true));
  ASSERT_TRUE(client.OpenMailbox("INBOX"));
}

TEST(DovecotRetrievalTest, EveryMessageOfAGeneratedFolderArrivesIntact) {
  test::DovecotServer server;
  const std::vector<Generated> folder = GeneratedFolder();
  for (const Generated& g : folder) server.AddMessage(test::DovecotServer::kUser, "", g.text);
  platform::TlsSocketHandler handler;  // in pass-through mode: plain IMAP
  imap::ImapClient client;
  OpenInbox(client, handler, "127.0.0.1", server.ImapPort(), false);
  for (std::size_t i = 0; i < folder.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const auto n = static_cast<std::int64_t>(i + 1);
    EXPECT_EQ(client.FetchMessageSize(n), static_cast<std::int64_t>(folder[i].text.size()));
    message::Message m;
    ASSERT_TRUE(client.FetchMessage(n, m));
    const std::string got = FirstAttachment(m);
    // Compared as a boolean, with sizes and the first 60 bytes as the message, so a mismatch does
    // not print 20 MB.
    EXPECT_TRUE(got == folder[i].attachment) << got.size() << " vs " << folder[i].attachment.size() << " " << got.substr(0, 60);
    if (!folder[i].first_text.empty()) {
      EXPECT_EQ(FirstText(m), folder[i].first_text);
    }
    // The fetch itself sets the flag on the server, and the record it fills must already show it.
    EXPECT_TRUE(m.Flags & message::FlagBit(message::flSeen));
  }
  client.Disconnect(true);
}

TEST(DovecotRetrievalTest, FetchesSizesHeadersAndWholeMessagesOverTls) {
  // Declared first, so it is destroyed after the server, the handler and the client.
  test::TrustedCa trust(test::TestCertificates::Get().ca_cert);
  test::DovecotServer server;
  // 3145745 bytes, two more than a multiple of three, so the base64 text ends with a padded group.
  const std::string attachment = AttachmentBytes(3 * 1024 * 1024 + 17);
  const std::string text = MixedMessage(attachment);
  server.AddMessage(test::DovecotServer::kUser, "", "Subject: small\r\n\r\nline\r\n");
  server.AddMessage(test::DovecotServer::kUser, "", text);

  platform::TlsSocketHandler handler;
  imap::ImapClient client;
  OpenInbox(client, handler, "localhost", server.ImapsPort(), true);
  ASSERT_EQ(client.CurrentMailbox().MessageCount, 2);

  EXPECT_EQ(client.FetchMessageSize(2), static_cast<std::int64_t>(text.size()));
  message::Message header;
  ASSERT_TRUE(client.FetchMessageHeader(2, header));
  // The literal is split because the letter e is a hexadecimal digit and would otherwise be read
  // as part of the escape \x9F.
  EXPECT_EQ(header.Subject, "Gr\xC3\xBC\xC3\x9F" "e");

  std::int64_t progress = 0;
  // Only the latest value is kept; after the fetch it must equal the size of the whole message as
  // delivered, not that of the decoded attachment.
  client.OnWorkForPart = [&](imap::ImapClient&, imap::WorkMode, std::int64_t n) { progress = n; };
  message::Message whole;
  ASSERT_TRUE(client.FetchMessage(2, whole));
  EXPECT_EQ(progress, static_cast<std::int64_t>(text.size()));
  EXPECT_TRUE(whole.Flags & message::FlagBit(message::flSeen));
  // Stops the test before the indexing below. The casts that follow are to references, so a part
  // of the wrong class throws std::bad_cast.
  ASSERT_EQ(whole.MessageParts.Count(), 2u);
  const auto& part = dynamic_cast<const message::TextPart&>(whole.MessageParts[0]);
  EXPECT_EQ(part.Body, (std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F" "e aus dem Test.", "."}));
  const auto& file = dynamic_cast<const message::AttachmentFile&>(whole.MessageParts[1]);
  EXPECT_EQ(file.FileName, "data.bin");
  EXPECT_TRUE(test::AttachmentData(file) == attachment);

  message::Message small;
  ASSERT_TRUE(client.FetchMessage(1, small));
  EXPECT_EQ(small.Body, std::vector<std::string>{"line"});
  client.Disconnect(true);
}

}  // namespace
}  // namespace qf
