#pragma once

#include <QStringList>
#include <memory>
#include <string>

#include "online/online_settings.h"
#include "online/submission/publish_target.h"

class QWidget;

namespace koralind::sql {
class TOSTRELQuery;
}

namespace koralind::online {

class TLineProtocolClient;
class TPublishProgressWindow;

// One publish run over the open collection: first the deletion sync, then every record marked
// kvModifiedSincePublish, one submission document per record, each over a connection of its
// own, with a progress window that can cancel it.
//
// A record's mark is cleared only after "+OK" and its whole document; "-RECORDTOOLARGE" lists it
// ("itemid title") and goes on; "-EXCEEDEDLIMIT", "-INVALIDUSER" and any other reply are shown
// and end the run; Cancel ends it before the next line. When every record went, the picture
// panel turns lime for half a second and the refused records, if any, show in "Records that
// failed publish". Connection failures and time-outs raise EOnlineError, database failures their
// own errors; records finished before stay published.
//
// cancelPublish is the flag the progress window's Cancel button sets; the run clears it when it
// stops on it.
class TPublishRun {
public:
    TPublishRun(const TPublishTarget& target, const TOnlineSettings& settings,
                const TOnlineAccount& account, bool& cancelPublish, QWidget* parent);
    ~TPublishRun();
    TPublishRun(const TPublishRun&) = delete;
    TPublishRun& operator=(const TPublishRun&) = delete;

    void Run();

private:
    enum class TRecordOutcome { Published, Refused, RunEnds };

    TRecordOutcome PublishRecord(sql::TOSTRELQuery& records);
    std::string RecordDocument(sql::TOSTRELQuery& records) const;
    // false when Cancel stopped it.
    bool Transmit(TLineProtocolClient& client, const std::string& document);
    void ClearMark(const std::string& itemId);
    void Finish();

    TPublishTarget target_;
    TOnlineSettings settings_;
    TOnlineAccount account_;
    bool& cancelPublish_;
    QWidget* parent_;
    std::unique_ptr<TPublishProgressWindow> window_;
    QStringList failed_;
};

}  // namespace koralind::online
