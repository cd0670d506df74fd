#pragma once

#include <QString>

namespace varn {

// The layout of the three application tables, as a version that the database file carries.
// A change of a column raises VERSION by one and adds the step from the version before it to
// upgradeFrom, so that a file written by an earlier build is brought up to date when it is
// opened, and one written by a later build is refused instead of misread.
//
// Layout 2 adds the done marks of queue entries beside the queue table (QueueMarks) and the
// triggers that drop a queue's marks when its record is written, made or removed. The queue
// table itself, and the JSON map of entries in its queue_url, are as in layout 1: a record of
// an earlier build loads as it was.
class TableLayout {
public:
    static constexpr int VERSION = 2;

    // The statements that take a file of layout `from` to from + 1. They run before the tables
    // that a file lacks are created in today's layout, and a file may lack one (the history is
    // dropped when it is cleared): a step that changes a table creates it first, as it was in
    // layout `from`, if it does not exist.
    static QString upgradeFrom(int from);
};

} // namespace varn
