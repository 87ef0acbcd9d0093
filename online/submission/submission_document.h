#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::platform::db {
class TDataSet;
}

namespace koralind::online {

// The record submission document CSubmission, in which records travel to the online service and
// sample data files keep them: every line ends with CR LF.
//
//   <CSubmission TID="{tid}">
//   <CRec itemid="{itemid}" title="{title in Base64}">         one CRec per record
//   <CollectionData>
//   <Field Name="{column}" Value="{value in Base64}"/>        one per published column
//   </CollectionData>
//   <Listdata>
//   <Item {name}="{text}" ...{name}="{text}"/>                  one per list row
//   </Listdata>
//   </CRec>
//   </CSubmission>
//
// Base64 runs over lines of 76 characters (base64_lines.h), so one Field or CRec element may span
// several lines. Plain values (ids, column names, list texts) are attribute-escaped.

// The opening line for the template templateId, and the closing line.
std::string SubmissionStart(std::string_view templateId);
std::string SubmissionEnd();

// The CRec of item's current record: its ITEMID, the Base64 of its title column (found without
// regard to case; a table without one raises), one Field per column in table order except the
// bookkeeping columns (ExcludedFromSubmission), then one Item per row of listRows, an open dataset
// read from its first row on, its columns named as it spells them.
//
// A Field's value is the field's text; a BLOB gives its raw bytes, a null Boolean "False", any
// other null an empty text. A list value is its plain text, empty for null.
std::string SubmissionRecord(const platform::db::TDataSet& item, platform::db::TDataSet& listRows);

// Whether the item table's column name stays out of a submission: the favourite flag, the
// publishing mark and the cached preview (names compared exactly, letter case included).
bool ExcludedFromSubmission(std::string_view columnName);

// The deletion message: one line and its CR LF, which counts in its size.
//   <CDeleted TID="{tid}" CID="{cid}" DELRECS="{ids joined by commas}"></CDeleted>
std::string DeletionMessage(std::string_view templateId, std::int32_t collectionId,
                            const std::vector<std::int32_t>& itemIds);

// text with "&", "<" and '"' as "&amp;", "&lt;" and "&quot;": a value cannot end its attribute.
std::string EscapeAttributeText(std::string_view text);

}  // namespace koralind::online
