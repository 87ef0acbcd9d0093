/*
 * Writes record submissions, which ReadSubmission can take apart again, and deletion messages. A
 * whole submission is SubmissionStart, one SubmissionRecord per record, then SubmissionEnd; the
 * caller joins them in that order, since no state is kept between calls. Titles and column values
 * go through Base64Lines, while ids, names and list texts go through EscapeAttributeText.
 */
#include "online/submission/submission_document.h"

#include <array>

#include "online/submission/base64_lines.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/fields.h"

namespace koralind::online {
namespace {

// Wrapped in std::string where "+" joins it to other text; "+=" takes the view directly.
constexpr std::string_view kLineEnd = "\r\n";

std::string SubmissionValue(const platform::db::TField& field) {
    if (field.IsNull()) return field.DataType() == platform::db::ftBoolean ? "False" : "";
    // A BLOB field's text is its raw bytes.
    return field.AsString();
}

const platform::db::TField& TitleField(const platform::db::TDataSet& item) {
    // FieldByName finds the name without regard to case and raises for a table without it.
    return item.Fields().FieldByName("title");
}

}  // namespace

// Works in a single pass, so the "&" of an entity just written is not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Text that already holds "&lt;" becomes "&amp;lt;" and so reads back
// unchanged.
std::string EscapeAttributeText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

bool ExcludedFromSubmission(std::string_view columnName) {
    static constexpr std::array<std::string_view, 5> kExcluded = {
        "kvFavorites", "kvModifiedSincePublish", "CachePreviewField", "CachePreviewSize",
        "CachedPreview"};
    for (const std::string_view excluded : kExcluded) {
        if (columnName == excluded) return true;
    }
    return false;
}

std::string SubmissionStart(std::string_view templateId) {
    return "<CSubmission TID=\"" + EscapeAttributeText(templateId) + "\">" + std::string(kLineEnd);
}

std::string SubmissionEnd() {
    return "</CSubmission>" + std::string(kLineEnd);
}

// Reads item where it stands and does not move it, but runs listRows to its end, so a caller must
// not count on the position of listRows afterwards.
std::string SubmissionRecord(const platform::db::TDataSet& item, platform::db::TDataSet& listRows) {
    std::string text;
    // Apart from its line breaks, Base64 text holds only letters, digits, "+", "/" and "=", so the
    // title and the field values need no escaping inside the quotes.
    text += "<CRec itemid=\"" +
            EscapeAttributeText(item.Fields().FieldByName("ITEMID").AsString()) + "\" title=\"" +
            Base64Lines(TitleField(item).AsString()) + "\">";
    text += kLineEnd;
    text += "<CollectionData>";
    text += kLineEnd;
    for (std::size_t i = 0; i < item.FieldCount(); ++i) {
        const platform::db::TField& field = *item.Fields()[i];
        if (ExcludedFromSubmission(field.FieldName())) continue;
        text += "<Field Name=\"" + EscapeAttributeText(field.FieldName()) + "\" Value=\"" +
                Base64Lines(SubmissionValue(field)) + "\"/>";
        text += kLineEnd;
    }
    text += "</CollectionData>";
    text += kLineEnd;
    text += "<Listdata>";
    text += kLineEnd;
    for (listRows.First(); !listRows.Eof(); listRows.Next()) {
        text += "<Item";
        for (std::size_t i = 0; i < listRows.FieldCount(); ++i) {
            const platform::db::TField& field = *listRows.Fields()[i];
            text += " " + EscapeAttributeText(field.FieldName()) + "=\"" +
                    EscapeAttributeText(field.IsNull() ? std::string() : field.AsString()) + "\"";
        }
        text += "/>";
        text += kLineEnd;
    }
    text += "</Listdata>";
    text += kLineEnd;
    text += "</CRec>";
    text += kLineEnd;
    return text;
}

std::string DeletionMessage(std::string_view templateId, std::int32_t collectionId,
                            const std::vector<std::int32_t>& itemIds) {
    std::string ids;
    for (const std::int32_t id : itemIds) {
        // The text of an id is never empty, so an empty ids means the first pass: 3, 7 and 12 give
        // "3,7,12". Without any ids DELRECS is empty.
        if (!ids.empty()) ids += ',';
        ids += std::to_string(id);
    }
    return "<CDeleted TID=\"" + EscapeAttributeText(templateId) + "\" CID=\"" +
           std::to_string(collectionId) + "\" DELRECS=\"" + ids + "\"></CDeleted>" +
           std::string(kLineEnd);
}

}  // namespace koralind::online
