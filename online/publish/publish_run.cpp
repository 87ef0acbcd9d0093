/*
 * Sends the marked records of a collection to the online service, one connection and one document
 * per record, while a progress window follows along. Run syncs the deletions, queries the marked
 * records and hands each to PublishRecord, whose outcome decides whether the loop goes on.
 * PublishRecord builds the document, opens the exchange, lets Transmit send the lines and calls
 * ClearMark last. Everything happens in the calling thread, so the window reacts only where
 * messages are processed; Cancel just sets the shared flag cancelPublish_, which Transmit reads
 * before each line.
 */
#include "online/publish/publish_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <charconv>
#include <vector>

#include "collection/common/prompts.h"
#include "collection/install/database_access.h"
#include "online/protocol/line_protocol_client.h"
#include "online/publish/deletion_sync.h"
#include "online/publish/failed_records_window.h"
#include "online/publish/publish_exchange.h"
#include "online/publish/publish_progress_window.h"
#include "online/submission/submission_document.h"

namespace koralind::online {
namespace {

// Window messages are processed every this many lines of a document, so Cancel takes effect
// there.
constexpr std::size_t kLinesBetweenMessages = 40;

// The document's lines, each with its CR LF: sent one after another they are the document byte
// for byte. A bare CR or LF inside a list value does not end a line here.
std::vector<std::string_view> DocumentLines(std::string_view document) {
    // The views point into the document, which must outlive them. "a\r\nb" gives "a\r\n" and "b";
    // an empty document gives no lines.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < document.size()) {
        const std::size_t end = document.find("\r\n", start);
        // Without a closing CR LF the rest of the document is the last line, which also ends the
        // loop.
        const std::size_t next = end == std::string_view::npos ? document.size() : end + 2;
        lines.push_back(document.substr(start, next - start));
        start = next;
    }
    return lines;
}

// "%8.2f" of the C library, with a point whatever the locale.
std::string FixedTwoDecimals(double value) {
    char digits[64];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    // If the digits do not fit the buffer the text starts empty and comes out as eight blanks. 3.5
    // becomes "3.50" with four blanks before it; a text of eight or more characters is left as it
    // is.
    std::string text(digits, error == std::errc() ? end : digits);
    if (text.size() < 8) text.insert(0, 8 - text.size(), ' ');
    return text;
}

// Handlers run inside this call, so a click on Cancel may have changed cancelPublish_ by the time
// it returns.
void ProcessMessages() {
    QCoreApplication::processEvents();
}

}  // namespace

TPublishRun::TPublishRun(const TPublishTarget& target, const TOnlineSettings& settings,
                         const TOnlineAccount& account, bool& cancelPublish, QWidget* parent)
    : target_(target),
      settings_(settings),
      account_(account),
      cancelPublish_(cancelPublish),
      parent_(parent) {}

// Defined here because window_ is a unique_ptr to a class the header only declares; deleting it
// needs the full type.
TPublishRun::~TPublishRun() = default;

void TPublishRun::Run() {
    window_ = std::make_unique<TPublishProgressWindow>(parent_);
    // The lambda may keep this, since the run owns the window. It only sets the flag; the sending
    // code stops at its next check.
    window_->OnCancel = [this] { cancelPublish_ = true; };

    SyncDeletedRecords(target_, settings_, account_, parent_);

    const auto records = collection::NewQuery(
        *target_.Database,
        "select * from " + target_.ItemTableName +
            " where kvModifiedSincePublish=true and cid=" + std::to_string(target_.CollectionId));
    records->Open();
    // The count is taken once, before the loop, and serves as both the bar's maximum and the "of"
    // number in the counter.
    const std::int32_t count = records->RecordCount();
    window_->pb->setRange(0, count);
    window_->show();
    window_->repaint();

    for (records->First(); !records->Eof(); records->Next()) {
        // An early end skips Finish, so the lime panel is reserved for a run that got past the
        // last record.
        if (PublishRecord(*records) == TRecordOutcome::RunEnds) return;
        window_->pb->setValue(records->RecNo());
        window_->lblcur->setText(
            QString("Processing record %1 of %2").arg(records->RecNo()).arg(count));
        window_->repaint();
        // Lets a Cancel click between two records reach the flag; Transmit then finds it before
        // the first line of the next document.
        ProcessMessages();
    }
    Finish();
}

TPublishRun::TRecordOutcome TPublishRun::PublishRecord(sql::TOSTRELQuery& records) {
    const std::string itemId = records.Fields().FieldByName("ITEMID").AsString();
    // Built before connecting, because the request line announces the document's size in bytes.
    const std::string document = RecordDocument(records);

    window_->ShowStatus("Connecting to server...");
    TLineProtocolClient client(settings_.TimeOut);
    const std::optional<TServiceReply> reply = OpenExchange(
        client, settings_, RequestLine(account_, target_.TemplateId, itemId, document.size()),
        [this](const char* status) { window_->ShowStatus(status); });
    // No reply means that the exchange did not come about; the whole run ends, not just this
    // record.
    if (!reply) return TRecordOutcome::RunEnds;

    switch (reply->Kind()) {
        case TReplyKind::Ok:
            break;
        case TReplyKind::RecordTooLarge:
            // Noted for the window that Finish opens. ClearMark is not reached, so the record
            // keeps its mark while the run goes on with the next one.
            failed_.append(QString::fromStdString(
                itemId + " " + records.Fields().FieldByName("title").AsString()));
            client.Disconnect();
            return TRecordOutcome::Refused;
        case TReplyKind::ExceededLimit:
        case TReplyKind::InvalidUser:
            client.Disconnect();
            collection::ShowMessage(reply->ShownText());
            return TRecordOutcome::RunEnds;
        case TReplyKind::Redirect:  // a second redirect for the same record
        case TReplyKind::Other:
            client.Disconnect();
            collection::ShowMessage(reply->From(5));
            return TRecordOutcome::RunEnds;
    }

    window_->ShowStatus("Received Server Response");
    window_->ShowStatus(QString("Transmitting record. Size: %1 bytes").arg(document.size()));
    if (!Transmit(client, document)) return TRecordOutcome::RunEnds;
    window_->pbrec->hide();
    client.Disconnect();
    // Comes after the full document was sent: cleared earlier, a cancelled or failed transfer
    // would leave the record unsent and no longer marked.
    ClearMark(itemId);
    return TRecordOutcome::Published;
}

std::string TPublishRun::RecordDocument(sql::TOSTRELQuery& records) const {
    // No blank before "and": the statement has always been written so, and the SQL layer reads a
    // number followed by a keyword.
    const auto listRows = collection::NewQuery(
        *target_.Database,
        "select * from listdata where cid=" + std::to_string(target_.CollectionId) +
            "and itemid=" + records.Fields().FieldByName("ITEMID").AsString());
    listRows->Open();
    return SubmissionStart(target_.TemplateId) + SubmissionRecord(records, *listRows) +
           SubmissionEnd();
}

bool TPublishRun::Transmit(TLineProtocolClient& client, const std::string& document) {
    // The lines are views into document, which the caller keeps alive for the whole transfer.
    const std::vector<std::string_view> lines = DocumentLines(document);
    window_->pbrec->setRange(0, static_cast<int>(lines.size()));
    window_->pbrec->setValue(0);
    window_->pbrec->show();
    QElapsedTimer elapsed;
    elapsed.start();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (cancelPublish_) {
            // Cleared on stopping, because the flag belongs to the caller and would otherwise
            // still be set when the next run starts.
            cancelPublish_ = false;
            return false;
        }
        client.Write(lines[i]);
        window_->pbrec->setValue(static_cast<int>(i));
        // True for the first line and each 40th after it: in a document of 100 lines at the
        // indexes 0, 40 and 80.
        if (i % kLinesBetweenMessages == 0) {
            window_->pbrec->repaint();
            ProcessMessages();
        }
    }
    const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    // Guards the division against a clock that shows no time passed. For example, 204800 bytes in
    // 2 seconds are 100 KB per second, shown as "100.00" after two blanks.
    if (!document.empty() && seconds > 0) {
        const double kilobytesPerSecond = static_cast<double>(document.size()) / seconds / 1024;
        window_->lblSpeed->setText(QString::fromStdString(
            "Average tranfer rate " + FixedTwoDecimals(kilobytesPerSecond) + " KB/Sec."));
    }
    return true;
}

// Takes the ITEMID as text and puts it into the statement unquoted, as a number.
void TPublishRun::ClearMark(const std::string& itemId) {
    collection::NewQuery(*target_.Database,
                         "update " + target_.ItemTableName +
                             " set kvModifiedSincePublish=false where itemid=" + itemId)
        ->ExecSQL();
}

void TPublishRun::Finish() {
    window_->ShowFinished();
    // A local event loop holds this method for half a second while the window goes on painting; a
    // plain sleep would freeze it.
    QEventLoop pause;
    QTimer::singleShot(500, &pause, &QEventLoop::quit);
    pause.exec();
    window_.reset();
    if (failed_.isEmpty()) return;
    // Created on the heap because show() returns at once and the window has to outlive this
    // method.
    auto* failedWindow = new TFailedRecordsWindow(parent_, failed_);
    failedWindow->show();
}

}  // namespace koralind::online
