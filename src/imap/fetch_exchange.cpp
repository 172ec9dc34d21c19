// ImapExchange: the one routine through which every FETCH goes.
#include "imap/errors.h"
#include "imap/exchange.h"
#include "platform/scope_guard.h"
#include "platform/text.h"

namespace qf::imap {

std::string ImapExchange::Fetch(const FetchRequest& request, FetchHandler& handler) {
  const std::string tag = NewTag();
  if (request.Sending == FetchRequest::Start::kAsOtherCommands) {
    StartCommand(tag, request.Command());
  } else {
    WriteCommandLine(tag, request.Command(), false);
  }
  return Guarded([&] { return ReadFetchReply(tag, handler); });
}

std::string ImapExchange::ReadFetchReply(const std::string& tag, FetchHandler& handler) {
  static const WordList kExpected = {"FETCH"};
  StringList lines;
  std::size_t total = 0;
  for (;;) {
    std::string raw = ReadRawLine();
    CheckForBye(raw, kExpected);
    FetchResponse response;
    std::size_t items_start = 0;
    if (StartsFetchResponse(raw, response.SequenceNumber, items_start)) {
      CountReplyBytes(total, raw);
      ReadFetchResponse(std::move(raw), items_start, response, handler, total);
      handler.OnResponse(response);
    } else if (TakeReplyLine(std::move(raw), tag, lines, total)) {
      break;
    }
  }
  FinishReply(lines, kExpected);
  return reply_.Code;
}

void ImapExchange::ReadFetchResponse(std::string text, std::size_t pos, FetchResponse& response,
                                     FetchHandler& handler, std::size_t& total) {
  for (;;) {
    FetchItem item;
    const std::size_t item_start = pos;
    switch (NextFetchItem(text, pos, item)) {
      case FetchStep::kItem:
        if (IsDataItem(item.Name)) {
          TakeDataValue(item, response, handler);
        } else {
          TakeFetchItem(item, response);
        }
        break;
      case FetchStep::kLiteral:
        if (IsDataItem(item.Name)) {
          ReadDataLiteral(item, response, handler);
        } else {
          // A literal for another item (a header field in a list, say) is kept
          // as a string, like any literal inside a reply line.
          text.erase(0, item_start);
          pos = 0;
          JoinLiteral(text);
          CountReplyBytes(total, text);
          break;
        }
        // The response goes on after the literal, on a line of its own.
        text = Guarded([&] { return Handler().ReadLn(); });
        CountReplyBytes(total, text);
        pos = 0;
        break;
      case FetchStep::kUnfinished:
        // A string or list that a literal interrupts: join the literal and
        // read the item again; a line that just stops ends the response.
        text.erase(0, item_start);
        pos = 0;
        if (!JoinLiteral(text)) return;
        CountReplyBytes(total, text);
        break;
      case FetchStep::kEnd:
        return;
    }
  }
}

void ImapExchange::ReadDataLiteral(const FetchItem& item, FetchResponse& response, FetchHandler& handler) {
  response.DataItem = item.Name;
  response.Data = FetchDataForm::kLiteral;
  response.DataSize = item.LiteralSize;
  CountingSink dropped;
  FetchSink* sink = handler.SinkFor(response, item.Name);
  FetchSink& target = sink != nullptr ? *sink : dropped;
  target.Begin(item.LiteralSize);
  const platform::ScopeExit end([&target] { target.End(); });
  Guarded([&] { Handler().ReadPieces(item.LiteralSize, [&target](std::string_view piece) { target.Append(piece); }); });
}

void ImapExchange::TakeDataValue(const FetchItem& item, FetchResponse& response, FetchHandler& handler) {
  response.DataItem = item.Name;
  if (item.Kind != FetchValueKind::kQuoted) {
    response.Data = FetchDataForm::kNil;
    return;
  }
  response.Data = FetchDataForm::kQuoted;
  response.DataSize = item.Value.size();
  if (FetchSink* sink = handler.SinkFor(response, item.Name)) {
    sink->Begin(item.Value.size());
    const platform::ScopeExit end([sink] { sink->End(); });
    sink->Append(item.Value);
  }
}

}  // namespace qf::imap
