/*
 * Reports locally deleted records to the service and then forgets them. The ids are read first and
 * packed into one message, whose size the request line announces; the message itself follows only
 * after the service agrees. Clearing the rows is the last step, so an exception on the way leaves
 * them to be sent again.
 */
#include "online/publish/deletion_sync.h"

#include <vector>

#include "collection/common/prompts.h"
#include "collection/install/database_access.h"
#include "online/protocol/line_protocol_client.h"
#include "online/publish/publish_exchange.h"
#include "online/publish/publish_progress_window.h"
#include "online/submission/submission_document.h"

namespace koralind::online {
namespace {

std::vector<std::int32_t> DeletedItemIds(const TPublishTarget& target) {
    const auto deleted = collection::NewQuery(
        *target.Database, "select * from deleted where cid=" + std::to_string(target.CollectionId));
    deleted->Open();
    std::vector<std::int32_t> ids;
    for (deleted->First(); !deleted->Eof(); deleted->Next())
        ids.push_back(deleted->Fields().FieldByName("itemid").AsInteger());
    return ids;
}

}  // namespace

void SyncDeletedRecords(const TPublishTarget& target, const TOnlineSettings& settings,
                        const TOnlineAccount& account, QWidget* parent) {
    const std::vector<std::int32_t> ids = DeletedItemIds(target);
    if (ids.empty()) return;

    const std::string message = DeletionMessage(target.TemplateId, target.CollectionId, ids);
    // A local object, so the window goes away on every exit, exceptions included.
    TPublishProgressWindow window(parent);
    window.show();
    window.ShowStatus("Removing deleted records from server..");

    TLineProtocolClient client(settings.TimeOut);
    const std::optional<TServiceReply> reply =
        OpenExchange(client, settings, RequestLine(account, target.TemplateId, "0", message.size()),
                     [&window](const char* status) { window.ShowStatus(status); });
    // No value means that the user declined a redirect; the rows stay and no message is needed.
    if (!reply) return;
    if (reply->Kind() != TReplyKind::Ok) {
        client.Disconnect();
        // ShownText() would be empty for a second redirect or "-RECORDTOOLARGE"; From(5) leaves
        // something to show for these too.
        collection::ShowMessage(reply->From(5));
        return;
    }
    window.ShowStatus("Received Server Response");
    // The message keeps its own CR LF and goes as a line, so two bytes more go out than it
    // announced; the service reads it so.
    client.WriteLine(message);
    client.Disconnect();
    // Clears by collection, not by the ids sent, so no row may be added for this collection
    // between the read above and this point.
    collection::NewQuery(*target.Database,
                         "delete from deleted where cid=" + std::to_string(target.CollectionId))
        ->ExecSQL();
}

}  // namespace koralind::online
