#pragma once

namespace koralind::app {

class TForm1;
class IRecordsHost;

// The handlers of the record table tbl, whoever inserts, posts or deletes: a new record belongs
// to the open collection and, unless it is a duplicate, to the selected explorer node's group; it
// is posted at once, so it has its item id before anyone types, and stays in edit mode. Every post
// marks the record changed since it was last published; a delete takes the record's thumbnail
// away.
// duplicating: true while Duplicate Record makes a copy.
void AttachRecordTableEvents(TForm1& form, IRecordsHost& host, const bool& duplicating);

}  // namespace koralind::app
