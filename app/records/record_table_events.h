#pragma once

namespace koralind::app {

class TForm1;

// The handlers of the record table tbl, whoever inserts, posts or deletes: a new record belongs
// to the open collection and, unless it is a duplicate, to the selected explorer node's group; it
// is posted at once, so it has its item id before anyone types, and stays in edit mode. Every post
// marks the record changed since it was last published; a delete takes the record's thumbnail
// away.
void AttachRecordTableEvents(TForm1& form);

}  // namespace koralind::app
