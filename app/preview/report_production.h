#pragma once

#include <mutex>
#include <string>

namespace koralind::platform {
class TComponent;
}
namespace koralind::script {
class TQXScriptPageProducer;
}

namespace koralind::app {

class TForm1;

// A report's page for the current record of the collection's table.
struct TReportPage {
    std::string Html;
    // Set when the page could not be finished: the script was stopped (Escape, the time limit),
    // the user ended it at an error, or its language has no runner.
    std::string Error;
};

// Produces report pages: a script page producer owned by owner (the scripts see owner's members,
// and the window as "Koralind"), the window's Tag holding the record's ITEMID while it runs, and
// the scripts stopped when they run past the time limit of the settings. Loading is held while a
// page is produced, and tbl is back on its record when it is done. A script error asks the
// user whether to go on, as every script error does.
class TReportProducer {
public:
    TReportProducer(TForm1& form, platform::TComponent& owner);

    TReportPage Produce(const std::string& language, const std::string& templateText);
    // Stops the script of the page being produced, if any; safe from any thread.
    void Stop();
    bool Producing() const;

private:
    // The page producer Stop reaches, for the life of one production.
    class TProducing {
    public:
        TProducing(TReportProducer& owner, script::TQXScriptPageProducer& producer);
        ~TProducing();
        TProducing(const TProducing&) = delete;
        TProducing& operator=(const TProducing&) = delete;

    private:
        TReportProducer& owner_;
    };

    TForm1& form_;
    platform::TComponent& owner_;
    mutable std::mutex mutex_;
    script::TQXScriptPageProducer* producer_ = nullptr;
};

// "<html><body>…</body></html>" telling why a report's page could not be made.
std::string ErrorPage(const std::string& error);

}  // namespace koralind::app
