/*
 * Builds the request addresses of the record search and turns the replies into plain structures;
 * nothing here sends a request. The requests follow a path: the search names, a search whose reply
 * gives rows, the member records that fit one row's criteria, then one record by its id. No state
 * is kept between calls. The banner has its own address and a plain text reply, read apart from
 * the XML ones.
 */
#include "online/search/search_requests.h"

#include <pugixml.hpp>

#include "collection/template/base64_text.h"
#include "collection/toolbox/text_words.h"
#include "online/library/service_address.h"
#include "online/protocol/online_error.h"

namespace koralind::online {
namespace {

// The search requests share this page and differ by QueryType: 4 asks for the search names, 1 runs
// a search, 2 fetches member records and 6 one record.
constexpr const char* kClientLink = "client/client_link.asp";

}  // namespace

// Signs in with the user and password of the settings, so no TOnlineAccount is needed to ask for
// the names.
QUrl SearchNamesUrl(const TOnlineSettings& settings, const std::string& templateId) {
    return ServiceUrl(settings, kClientLink,
                      {{"QueryType", "4"},
                       {"UserID", settings.SearchNamesUserId},
                       {"Password", settings.SearchNamesPassword},
                       {"tid", templateId}});
}

QUrl SearchUrl(const TOnlineSettings& settings, const TOnlineAccount& account,
               const std::string& templateId, const std::string& searchName,
               const std::string& searchText) {
    return ServiceUrl(settings, kClientLink,
                      {{"QueryType", "1"},
                       {"UserID", account.UserId},
                       {"Password", account.Password},
                       {"tid", templateId},
                       {"SearchName", searchName},
                       {"SearchCriteria", searchText}});
}

QUrl MemberRecordsUrl(const TOnlineSettings& settings, const TOnlineAccount& account,
                      const std::string& templateId, const std::string& keyField,
                      const std::string& criteria) {
    return ServiceUrl(settings, kClientLink,
                      {{"QueryType", "2"},
                       {"UserID", account.UserId},
                       {"Password", account.Password},
                       {"tid", templateId},
                       {"KeyField", keyField},
                       {"SearchCriteria", criteria}});
}

QUrl RecordUrl(const TOnlineSettings& settings, const TOnlineAccount& account,
               const std::string& templateId, const std::string& recordId) {
    return ServiceUrl(settings, kClientLink,
                      {{"QueryType", "6"},
                       {"UserID", account.UserId},
                       {"Password", account.Password},
                       {"tid", templateId},
                       {"recordid", recordId}});
}

QUrl BannerUrl(const TOnlineSettings& settings, const std::string& templateId) {
    return ServiceUrl(settings, "client/getads.asp", {{"tid", templateId}});
}

std::string RowCriteria(const std::vector<std::pair<std::string, std::string>>& columnsAndCells) {
    std::string criteria;
    for (std::size_t i = 0; i < columnsAndCells.size(); ++i) {
        // The separator depends on the position, not on the text so far, so an empty cell keeps
        // its place: an empty Country and Year 1950 give "Country=|Year=1950".
        if (i > 0) criteria += "|";
        criteria += columnsAndCells[i].first + "=" + columnsAndCells[i].second;
    }
    return criteria;
}

TSearchReply ReadSearchReply(const QByteArray& reply) {
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed =
        xml.load_buffer(reply.constData(), static_cast<std::size_t>(reply.size()));
    if (!parsed) {
        throw EOnlineError(std::string("The online service's search reply is not XML: ") +
                           parsed.description());
    }
    // A missing element is a null node in pugixml, and its attributes read as empty text. XML of
    // another shape therefore raises nothing here: ResultType stays empty and Succeeded() is
    // false.
    const pugi::xml_node results = xml.child("XML").child("SearchResults");
    TSearchReply read;
    read.ResultType = results.attribute("ResultType").as_string();
    read.ResultText = results.attribute("ResultText").as_string();
    read.RecordCount = results.attribute("RecordCount").as_string();
    read.KeyField = results.attribute("KeyField").as_string();
    for (const pugi::xml_node result : results.children("SearchResult")) {
        std::vector<std::pair<std::string, std::string>> fields;
        for (const pugi::xml_node field : result.children("ResultField")) {
            // Only the value is Base64; the name is taken as written. Repeated names are kept, in
            // the reply's order.
            fields.emplace_back(field.attribute("Name").as_string(),
                                collection::DecodeBase64Text(field.attribute("Value").as_string()));
        }
        read.Results.push_back(std::move(fields));
    }
    return read;
}

bool IsWebAddress(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// When this returns false, banner is left as it was. The words are stored as they come;
// IsWebAddress is the separate test for them.
bool ReadBanner(const std::string& reply, TBanner& banner) {
    if (reply.empty() || reply == "blank") return false;
    banner.Link = collection::toolbox::firstword(reply);
    banner.Picture = collection::toolbox::secondword(reply);
    return true;
}

}  // namespace koralind::online
