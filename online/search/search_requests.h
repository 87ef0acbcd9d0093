#pragma once

#include <QByteArray>
#include <QUrl>
#include <string>
#include <utility>
#include <vector>

#include "online/online_settings.h"

namespace koralind::online {

// The addresses of the record search. Every value, the account's included, goes through
// HTTPEncode (ServiceUrl), so that no value can add a parameter to a request.
QUrl SearchNamesUrl(const TOnlineSettings& settings, const std::string& templateId);
QUrl SearchUrl(const TOnlineSettings& settings, const TOnlineAccount& account,
               const std::string& templateId, const std::string& searchName,
               const std::string& searchText);
QUrl MemberRecordsUrl(const TOnlineSettings& settings, const TOnlineAccount& account,
                      const std::string& templateId, const std::string& keyField,
                      const std::string& criteria);
QUrl RecordUrl(const TOnlineSettings& settings, const TOnlineAccount& account,
               const std::string& templateId, const std::string& recordId);
QUrl BannerUrl(const TOnlineSettings& settings, const std::string& templateId);

// A header row's criteria for its member records: "name=cell" for each column, joined by "|"
// («Country=Peru|Year=1950»).
std::string RowCriteria(const std::vector<std::pair<std::string, std::string>>& columnsAndCells);

// A search reply: "XML/SearchResults" with its attributes and one list of (name, decoded value)
// per SearchResult.
struct TSearchReply {
    std::string ResultType;
    std::string ResultText;
    std::string RecordCount;
    std::string KeyField;
    std::vector<std::vector<std::pair<std::string, std::string>>> Results;

    bool Succeeded() const { return ResultType == "SUCCESS"; }
};
// Raises EOnlineError for a reply that is not XML.
TSearchReply ReadSearchReply(const QByteArray& reply);

// The banner reply: nothing for an empty reply or "blank"; otherwise its first word is the link
// and the rest the picture's address. Either counts only as an http or https address.
struct TBanner {
    std::string Link;
    std::string Picture;
};
bool ReadBanner(const std::string& reply, TBanner& banner);
bool IsWebAddress(const std::string& address);

}  // namespace koralind::online
