/*
 * Exercises the in-memory message record: its fields and defaults, its list of parts, the headers
 * of a part, and the storage behind attachments. Tests create a Message, change it through its
 * setters or public fields, and check what Reset, TallyParts or an export makes of it. Parts
 * belong to the message's list, so resetting the message or removing a part also ends the
 * temporary file an attachment owns. The attachment tests share a fixture that points the message
 * at a temporary directory, where they can count the files left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "message/attachment_file.h"
#include "message/message.h"
#include "platform/error.h"
#include "file_text.h"
#include "test_certificates.h"

namespace qf::message {
namespace {

namespace fs = std::filesystem;

// Gives the fields values that differ from their defaults first, so that a field Reset forgets
// shows up in the checks below. A new field of Message needs a line in both halves: with those
// that are emptied or with those that are kept.
TEST(MessageTest, ResetEmptiesTheFieldsAndKeepsTheSettings) {
  Message m;
  m.FromList.Add() = {"a@x", "A"};
  m.CCList.Add() = {"c@x", ""};
  m.BccList.Add() = {"b@x", ""};
  m.Recipients.Add() = {"r@x", ""};
  m.ReplyTo.Add() = {"p@x", ""};
  m.Sender = {"s@x", "S"};
  m.ReceiptRecipient = {"n@x", "N"};
  m.Date = 45000.5;
  m.NewsGroups = {"comp.lang"};
  m.Organization = m.References = m.Subject = "x";
  m.Priority = mpHighest;
  m.ContentType = m.CharSet = m.ContentDisposition = "x";
  m.ContentTransferEncoding = mime::TransferEncodingKind::kBase64;
  m.Headers.Add("Subject: x");
  m.ExtraHeaders.Add("X: y");
  m.LastGeneratedHeaders.Add("Y: z");
  m.BoundaryStack.Push("b", -1);
  m.Flags = FlagBit(flSeen);
  m.SetMessageId("id@x");
  m.UID = "7";
  m.SetEncoding(MessageEncoding::meMIME);
  // This has to follow SetEncoding, which chooses an attachment encoder itself: meMIME selects
  // "MIME" and would overwrite "QP".
  m.SetAttachmentEncoding("QP");
  m.ConvertPreamble = false;
  m.SavingToFile = m.OnePartMime = true;
  m.Body = {"body"};
  // The list takes ownership through the unique_ptr, while the part receives a pointer back to the
  // list it belongs to.
  m.MessageParts.Add(std::make_unique<TextPart>(&m.MessageParts));
  // Kept by Reset:
  m.SetInReplyTo("prev@x");
  m.SetAttachmentTempDirectory("/tmp/");
  m.NoEncode = m.NoDecode = m.ExceptionOnBlockedAttachments = true;
  // The callback does nothing; it only has to be non-empty so that its survival can be tested.
  m.OnInitializeISO = [](char&, std::string&) {};

  m.Reset();
  EXPECT_TRUE(m.FromList.Empty() && m.CCList.Empty() && m.BccList.Empty() && m.Recipients.Empty() &&
              m.ReplyTo.Empty());
  EXPECT_EQ(m.Sender, EmailAddressItem());
  EXPECT_EQ(m.ReceiptRecipient, EmailAddressItem());
  EXPECT_EQ(m.Date, 0);
  EXPECT_TRUE(m.NewsGroups.empty());
  EXPECT_TRUE(m.Organization.empty() && m.References.empty() && m.Subject.empty());
  EXPECT_EQ(m.Priority, mpNormal);
  EXPECT_TRUE(m.ContentType.empty() && m.CharSet.empty() && m.ContentTransferEncoding.Empty() &&
              m.ContentDisposition.empty());
  EXPECT_TRUE(m.Headers.Empty() && m.ExtraHeaders.Empty() && m.LastGeneratedHeaders.Empty());
  EXPECT_EQ(m.BoundaryStack.Count(), 0u);
  EXPECT_EQ(m.Flags, 0);
  EXPECT_TRUE(m.MessageId().empty() && m.UID.empty());
  // Encoding returns to its default, yet the attachment encoder chosen separately stays "QP", so
  // Reset must not choose the encoder anew as SetEncoding does.
  EXPECT_EQ(m.Encoding(), MessageEncoding::meDefault);
  EXPECT_TRUE(m.ConvertPreamble);
  EXPECT_FALSE(m.SavingToFile || m.OnePartMime);
  EXPECT_TRUE(m.Body.empty());
  EXPECT_EQ(m.MessageParts.Count(), 0u);

  EXPECT_EQ(m.AttachmentEncoding(), "QP");
  EXPECT_EQ(m.InReplyTo(), "<prev@x>");
  // The trailing slash of "/tmp/" was dropped when the directory was set, not by Reset.
  EXPECT_EQ(m.AttachmentTempDirectory(), "/tmp");
  EXPECT_TRUE(m.NoEncode && m.NoDecode && m.ExceptionOnBlockedAttachments);
  EXPECT_TRUE(static_cast<bool>(m.OnInitializeISO));
}

TEST(MessageTest, CreatedEmptyWithItsDefaults) {
  Message m;
  EXPECT_EQ(m.AttachmentEncoding(), "MIME");
  EXPECT_EQ(m.Priority, mpNormal);
  EXPECT_TRUE(m.UseNowForDate());
  EXPECT_TRUE(m.ConvertPreamble);
  EXPECT_FALSE(m.NoEncode || m.NoDecode || m.ExceptionOnBlockedAttachments);
  EXPECT_TRUE(m.IsBodyBlank());
  // Blank means that no line holds anything but whitespace, not that there are no lines: spaces,
  // tabs and a lone carriage return still count as blank, and a single "." ends it.
  m.Body = {" \t", "", "\r"};
  EXPECT_TRUE(m.IsBodyBlank());
  m.Body.push_back(".");
  EXPECT_FALSE(m.IsBodyBlank());
}

TEST(MessageTest, FromAddsAnEmptyItemToAnEmptyList) {
  Message m;
  // Reading From on an empty list changes the message: it adds the empty item that it returns. The
  // count of 1 below comes from this call.
  EXPECT_EQ(m.From(), EmailAddressItem());
  EXPECT_EQ(m.FromList.Count(), 1u);
  m.SetFrom({"a@x", "A"});
  // SetFrom fills the existing first item and does not append a second sender.
  EXPECT_EQ(m.FromList.Count(), 1u);
  EXPECT_EQ(m.FromList[0].Address, "a@x");
}

// Each bracket is added only where it is missing, so "<abc@host" gains one and "<abc@host>" stays
// as it is. An empty id stays empty and does not become "<>".
TEST(MessageTest, MessageIdAndInReplyToGetAngleBrackets) {
  const struct {
    std::string in, out;
  } cases[] = {{"abc@host", "<abc@host>"}, {"<abc@host>", "<abc@host>"}, {"", ""},
               {"<abc@host", "<abc@host>"}, {"abc@host>", "<abc@host>"}};
  for (const auto& c : cases) {
    Message m;
    m.SetMessageId(c.in);
    EXPECT_EQ(m.MessageId(), c.out);
    m.SetInReplyTo(c.in);
    EXPECT_EQ(m.InReplyTo(), c.out);
  }
}

TEST(MessageTest, EncodingChoosesTheAttachmentEncoderAndUnknownNamesFail) {
  Message m;
  m.SetEncoding(MessageEncoding::mePlainText);
  EXPECT_EQ(m.AttachmentEncoding(), "UUE");
  m.SetEncoding(MessageEncoding::meMIME);
  EXPECT_EQ(m.AttachmentEncoding(), "MIME");
  EXPECT_THROW(m.SetAttachmentEncoding("yEnc"), platform::Error);
  // The refused name leaves the earlier choice in place, so a caller that catches the error still
  // has a working encoder.
  EXPECT_EQ(m.AttachmentEncoding(), "MIME");
}

TEST(MessageTest, UseNowForDate) {
  Message m;
  m.SetUseNowForDate(false);
  // Date counts days from 1899-12-30, and day 40000 falls in 2009, so this tells a current date
  // from the 0 that stands for "use now".
  EXPECT_GT(m.Date, 40000);
  const double date = m.Date;
  m.SetUseNowForDate(false);  // no change
  // Setting the same state again must not stamp a new time, hence the exact comparison with the
  // first value.
  EXPECT_EQ(m.Date, date);
  m.SetUseNowForDate(true);
  EXPECT_EQ(m.Date, 0);
}

TEST(MessageTest, TallyPartsCountsKindsAndContentIds) {
  Message m;
  m.MessageParts.Add(std::make_unique<TextPart>(&m.MessageParts));
  m.MessageParts.Add(std::make_unique<AttachmentFile>(&m.MessageParts));
  // A content id makes this attachment count twice, as an attachment and as a related part, which
  // gives the totals 2 and 1 below.
  m.MessageParts.Add(std::make_unique<AttachmentFile>(&m.MessageParts)).SetContentID("<img1>");
  // The totals are read after this call because it does the counting.
  m.MessageParts.TallyParts();
  EXPECT_EQ(m.MessageParts.TextPartTotal, 1);
  EXPECT_EQ(m.MessageParts.AttachmentTotal, 2);
  EXPECT_EQ(m.MessageParts.RelatedPartTotal, 1);
}

TEST(MessagePartTest, ContentTypeParametersAndDefaults) {
  Message m;
  auto& text = m.MessageParts.Add(std::make_unique<TextPart>(&m.MessageParts));
  text.Headers.Add("Content-Type: text/plain; charset=\"utf-8\"; format=flowed");
  EXPECT_EQ(text.HeaderContentType(), "text/plain");
  // The name is passed with its equals sign and matched without regard to case; quotes around the
  // value are removed.
  EXPECT_EQ(ParameterValue(text.Headers.HeaderValue("Content-Type"), "CHARSET="), "utf-8");
  text.SetHeaderContentType("text/html");
  // Changing the type rebuilds the header value: the charset is carried over in quotes, and
  // format=flowed is dropped.
  EXPECT_EQ(text.Headers.HeaderValue("Content-Type"), "text/html; CHARSET=\"utf-8\"");
  text.SetHeaderCharSet("iso-8859-1");
  EXPECT_EQ(text.Headers.HeaderValue("Content-Type"), "text/html; CHARSET=\"iso-8859-1\"");

  EXPECT_EQ(ParameterValue("text/plain; charset=us-ascii; x=y", "CHARSET="), "us-ascii");
  EXPECT_EQ(ParameterValue("text/plain", "CHARSET="), "");
  // A semicolon inside quotes belongs to the value and does not end the parameter.
  EXPECT_EQ(ParameterValue("application/pdf; NAME=\"a; b.pdf\"", "name="), "a; b.pdf");

  auto& attachment = m.MessageParts.Add(std::make_unique<AttachmentFile>(&m.MessageParts));
  attachment.Headers.Add("Content-Type: application/pdf; name=\"report.pdf\"");
  attachment.Headers.Add("Content-Disposition: attachment; filename=\"report.pdf\"");
  EXPECT_EQ(attachment.HeaderContentType(), "application/pdf");
  EXPECT_EQ(attachment.ContentTypeName(), "report.pdf");
  EXPECT_EQ(attachment.ContentDisposition(), "attachment");

  // The type is cut at the semicolon and trimmed. Only an empty type makes the function look for a
  // default.
  EXPECT_EQ(text.DefaultContentType(" text/html ; charset=x"), "text/html");
  EXPECT_EQ(text.DefaultContentType(""), "");  // not a MIME message
  m.SetEncoding(MessageEncoding::meMIME);
  EXPECT_EQ(text.DefaultContentType(""), "text/plain");
  auto& digest = m.MessageParts.Add(std::make_unique<TextPart>(&m.MessageParts));
  digest.Headers.Add("Content-Type: Multipart/Digest; boundary=x");
  // ParentPart is an index into MessageParts: text is 0, the attachment 1 and the digest 2. Inside
  // a digest a part without a type is a message rather than plain text, and the parent's type is
  // matched in either case.
  text.ParentPart = 2;
  EXPECT_EQ(text.DefaultContentType(""), "message/rfc822");
}

TEST(MessagePartTest, AssignCopiesWhatThePartClassHolds) {
  // Parts may live without a message: nullptr means there is no list to belong to.
  TextPart a(nullptr, {"one", "two"});
  a.Headers.Add("Content-Type: text/plain");
  TextPart b(nullptr);
  b.Assign(a);
  EXPECT_EQ(b.Body, a.Body);
  EXPECT_EQ(b.Headers.Lines, a.Headers.Lines);
  EXPECT_FALSE(b.NeedsEncoding());
  // The two bytes of the accented letter lie outside ASCII, which alone turns NeedsEncoding from
  // false to true.
  b.Body.push_back("caf\xC3\xA9");
  EXPECT_TRUE(b.NeedsEncoding());
}

// Gives each test a message whose attachments are stored in a directory of the test's own.
class AttachmentFileTest : public ::testing::Test {
 protected:
  AttachmentFileTest() {
    message_.SetAttachmentTempDirectory(dir_.Path());
    message_.AttachmentMemoryLimit = 0;  // every attachment in a file, unless a test says otherwise
  }
  // The order of a directory listing is unspecified, so callers use only the number of names or
  // whether there are none.
  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) names.push_back(entry.path().filename());
    return names;
  }
  // Declared before message_ and so destroyed after it: the parts can still delete their files
  // while the directory exists.
  test::TempDir dir_;
  Message message_;
};

TEST_F(AttachmentFileTest, TempFilesArePrivateNamedAndDeletedWithTheirPart) {
  Attachment& part = message_.CreateAttachmentPart({});
  platform::MemoryStream data(std::string("attachment bytes"));
  part.ImportStream(data);
  // Without an OnCreateAttachment handler the part is an AttachmentFile; the cast to a reference
  // throws if that ever changes.
  auto& file = dynamic_cast<AttachmentFile&>(part);
  EXPECT_TRUE(file.OwnsTempFile);
  EXPECT_FALSE(file.Blocked);
  const fs::path path = file.StoragePath;
  EXPECT_EQ(path.parent_path(), fs::path(dir_.Path()));
  // regex_match has to cover the whole name, so anything before or after the eight upper-case
  // hexadecimal digits and the suffix fails.
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("Quillfern[0-9A-F]{8}\\.tmp")))
      << path;
  struct stat info {};
  // ASSERT stops the test here, as the mode below means nothing when stat fails.
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask leaves the permission bits: only the owner may read and write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  platform::MemoryStream copy;
  part.ExportStream(copy);
  EXPECT_EQ(copy.Data(), "attachment bytes");

  // A second part never reuses the first one's file.
  Attachment& second = message_.CreateAttachmentPart({});
  second.ImportStream(data);
  EXPECT_NE(dynamic_cast<AttachmentFile&>(second).StoragePath, path.string());
  EXPECT_EQ(FilesInDir().size(), 2u);

  message_.Reset();
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(AttachmentFileTest, SmallAttachmentsStayInMemoryAndLargeOnesMoveToAFile) {
  // The limit is inclusive: 16 bytes stay in memory and 17 move to a file. After the first write
  // of 10 bytes both still fit, and the second brings 6 or 7 more.
  message_.AttachmentMemoryLimit = 16;
  for (const std::string& bytes : {std::string("sixteen bytes..."), std::string("seventeen bytes..")}) {
    SCOPED_TRACE(bytes.size());
    Attachment& part = message_.CreateAttachmentPart({});
    {
      // The block ends the writing before the part is read back.
      AttachmentWriting writing(part);
      // Written in pieces, as a decoder does: the move happens in the middle.
      writing.Stream().Write(bytes.substr(0, 10));
      writing.Stream().Write(bytes.substr(10));
      writing.Finish();
    }
    auto& file = dynamic_cast<AttachmentFile&>(part);
    const bool fits = bytes.size() <= 16;
    EXPECT_EQ(file.InMemory(), fits);
    // Counted before the export below, which puts a file of its own into the same directory.
    EXPECT_EQ(FilesInDir().size(), fits ? 0u : 1u);
    platform::MemoryStream copy;
    part.ExportStream(copy);
    EXPECT_EQ(copy.Data(), bytes);
    // Saving writes a new file either way, and never replaces one.
    const std::string saved = dir_.Path() + "/saved.bin";
    part.ExportFile(saved);
    EXPECT_EQ(test::FileText(saved), bytes);
    EXPECT_THROW(part.ExportFile(saved), platform::Error);
    // The saved file has to go: the next round exports to the same name, which would be refused,
    // and the directory must be empty after Reset.
    fs::remove(saved);
    message_.Reset();
    EXPECT_TRUE(FilesInDir().empty());
  }
}

TEST_F(AttachmentFileTest, AVanishedTempFileIsBlocked) {
  for (bool raise : {false, true}) {
    // The setting decides only whether EndTempFile throws; Blocked is set in both rounds.
    message_.ExceptionOnBlockedAttachments = raise;
    Attachment& part = message_.CreateAttachmentPart({});
    part.BeginTempFile();
    auto& file = dynamic_cast<AttachmentFile&>(part);
    // Deletes the file behind the part's back, as another program might. EndTempFile is the step
    // that notices.
    fs::remove(file.StoragePath);
    if (raise) {
      try {
        part.EndTempFile();
        FAIL() << "no error for a blocked attachment";
      } catch (const MessageCannotLoadError& e) {
        EXPECT_EQ(e.what(), "Attachment " + file.StoragePath + " is blocked.");
      }
    } else {
      EXPECT_NO_THROW(part.EndTempFile());
    }
    EXPECT_TRUE(file.Blocked);
  }
  AttachmentFile orphan(nullptr);  // no message: data beyond the default limit goes to a file
  // One byte beyond the default limit is the least that forces a file, so there is something to
  // remove.
  orphan.BeginTempFile().Write(std::string(kDefaultAttachmentMemoryLimit + 1, 'x'));
  fs::remove(orphan.StoragePath);
  // Without a message there is no ExceptionOnBlockedAttachments to consult, and the error is
  // raised.
  EXPECT_THROW(orphan.EndTempFile(), MessageCannotLoadError);
}

TEST_F(AttachmentFileTest, ExportNeverReplacesAFile) {
  Attachment& part = message_.CreateAttachmentPart({});
  platform::MemoryStream data(std::string("new"));
  part.ImportStream(data);
  const std::string target = dir_.Path() + "/saved.bin";
  part.ExportFile(target);
  std::ifstream saved(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "new");

  // The temporary stream is destroyed at the end of this statement, so "old" is written and the
  // file closed before the export runs.
  std::ofstream(dir_.Path() + "/keep.bin") << "old";
  try {
    part.ExportFile(dir_.Path() + "/keep.bin");
    FAIL();
  } catch (const platform::Error& e) {
    EXPECT_STREQ(e.what(), "Error saving attachment.");
  }
  std::ifstream kept(dir_.Path() + "/keep.bin");
  // The refused export must also leave the old bytes alone, not truncate the file before it fails.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
}

TEST_F(AttachmentFileTest, TheOwnerMaySupplyTheAttachmentAndTheRecordOwnsIt) {
  // A part made from a path takes the last component as its file name and does not own the file,
  // as it is no temporary one.
  auto supplied = std::make_unique<AttachmentFile>(&message_.MessageParts, "/srv/files/report.pdf");
  // Kept for comparing addresses, because the unique_ptr gives the part away in the handler. Once
  // Remove has run, it must not be used.
  AttachmentFile* raw = supplied.get();
  EXPECT_EQ(supplied->FileName, "report.pdf");
  EXPECT_FALSE(supplied->OwnsTempFile);
  // The handler captures supplied by reference and moves from it, so it can serve only one
  // creation; a second would hand over a null pointer.
  message_.OnCreateAttachment = [&](Message&, const std::vector<std::string>& headers,
                                    std::unique_ptr<Attachment>& attachment) {
    // Headers arrive as "Name=value" strings, not in the "Name: value" form of a message.
    EXPECT_EQ(headers, std::vector<std::string>{"Content-Type=application/pdf"});
    attachment = std::move(supplied);
  };
  EXPECT_EQ(&message_.CreateAttachmentPart({"Content-Type=application/pdf"}), raw);
  ASSERT_EQ(message_.MessageParts.Count(), 1u);
  message_.MessageParts.Remove(*raw);
  EXPECT_EQ(message_.MessageParts.Count(), 0u);
}

TEST(BoundaryStackTest, PushPopAndTop) {
  // An empty stack answers "" and -1, and -1 is also the parent pushed for an outermost boundary,
  // so Count is what tells the two apart.
  MIMEBoundaryStack stack;
  EXPECT_EQ(stack.TopBoundary(), "");
  EXPECT_EQ(stack.TopParent(), -1);
  stack.Push("outer", -1);
  stack.Push("inner", 3);
  EXPECT_EQ(stack.Count(), 2u);
  EXPECT_EQ(stack.TopBoundary(), "inner");
  EXPECT_EQ(stack.TopParent(), 3);
  stack.Pop();
  EXPECT_EQ(stack.TopBoundary(), "outer");
  EXPECT_EQ(stack.TopParent(), -1);
  stack.Pop();
  // This pop meets an empty stack; it must do nothing, and the count must not wrap below zero.
  stack.Pop();
  EXPECT_EQ(stack.Count(), 0u);
}

TEST(MessageFlagsTest, FlagWordsMatchIgnoringCase) {
  MessageFlag flag{};
  EXPECT_TRUE(FlagFromWord("\\SEEN", flag));
  EXPECT_EQ(flag, flSeen);
  EXPECT_TRUE(FlagFromWord("\\recent", flag));
  EXPECT_EQ(flag, flRecent);
  EXPECT_FALSE(FlagFromWord("$Forwarded", flag));
  // FlagBit yields a mask with a single bit, so flags can be combined in one integer: 1 for
  // flAnswered and 32 for flRecent.
  EXPECT_EQ(FlagBit(flAnswered), 1);
  EXPECT_EQ(FlagBit(flRecent), 32);
}

}  // namespace
}  // namespace qf::message
