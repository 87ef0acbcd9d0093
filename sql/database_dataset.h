#pragma once

#include <string>

namespace koralind::sql {

// What a session and a database component ask of a dataset component bound to them: the table
// and query components implement it beside the dataset contract.
//
// A dataset joins its database's list (TOSTRELDatabase::AddDataSet) when it takes the database
// and leaves it (RemoveDataSet) when it lets it go.
class TDatabaseDataSet {
public:
    virtual ~TDatabaseDataSet() = default;

    // Closes the dataset and lets go of everything that holds its database (a prepared query is
    // unprepared), so that the dataset leaves the database's list.
    virtual void Disconnect() = 0;

    // The name of the session the dataset opens its database in; an automatically named session
    // gives its name to the datasets of its owner.
    virtual const std::string& SessionName() const = 0;
    virtual void SetSessionName(const std::string& name) = 0;

protected:
    TDatabaseDataSet() = default;
    TDatabaseDataSet(const TDatabaseDataSet&) = default;
    TDatabaseDataSet& operator=(const TDatabaseDataSet&) = default;
};

}  // namespace koralind::sql
