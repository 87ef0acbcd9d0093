#include "app/preview/report_production.h"

#include <QString>
#include <chrono>
#include <exception>
#include <memory>

#include "app/preview/escape_watch.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "platform/db/field.h"
#include "platform/scoped_value.h"
#include "script/page_producer/script_page_producer.h"
#include "script/script_stop.h"
#include "script/scripter/scripter_prompts.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// The scripts' time limit from the settings for the life of one page, then the one before.
class TimeLimitScope {
public:
    explicit TimeLimitScope(const TfrmOptions* options) : previous_(script::ScriptCallTimeLimit()) {
        if (options != nullptr) script::SetScriptCallTimeLimit(options->ScriptTimeBudget());
    }
    ~TimeLimitScope() { script::SetScriptCallTimeLimit(previous_); }
    TimeLimitScope(const TimeLimitScope&) = delete;
    TimeLimitScope& operator=(const TimeLimitScope&) = delete;

private:
    std::chrono::milliseconds previous_;
};

// The record current before a report, where the report may walk tbl away from it.
platform::db::TBookmark CurrentRecord(const sql::TOSTRELTable& records) {
    if (!records.Active() || records.IsEmpty()) return {};
    return records.GetBookmark();
}

void ReturnToRecord(sql::TOSTRELTable& records, const platform::db::TBookmark& kept) {
    if (kept.empty() || !records.Active() || records.IsEmpty()) return;
    if (records.CompareBookmarks(records.GetBookmark(), kept) == 0) return;
    if (records.BookmarkValid(kept)) records.GotoBookmark(kept);
}

}  // namespace

TReportProducer::TReportProducer(TForm1& form, platform::TComponent& owner)
    : form_(form), owner_(owner) {}

TReportPage TReportProducer::Produce(const std::string& language, const std::string& templateText) {
    auto producer = std::make_unique<script::TQXScriptPageProducer>(&owner_);
    producer->SetLanguage(language);
    script::TQXScripter& scripter = producer->Scripter();
    scripter.AddObjectToScript(&form_, "Koralind", false);
    // Reports also reach the window by its component name: those written for the record's
    // item id read it as "form1.tag".
    scripter.AddObjectToScript(&form_, form_.Name(), false);
    TReportPage page;
    scripter.OnError = [&page, &scripter](platform::TObject*, const script::ExcepInfo& info,
                                          std::int32_t charNo, std::int32_t lineNo, bool& handled) {
        const std::string text = scripter.FormatErrorText(info, charNo - 1, lineNo - 1);
        if (info.scode == script::kStopScode) {
            handled = false;
        } else {
            handled = script::AskContinueAfterScriptError(
                {script::ScriptApplicationTitle(), text + "\r\n\r\nContinue execution?"});
        }
        if (!handled && page.Error.empty()) page.Error = text;
    };

    sql::TOSTRELTable& records = *form_.tbl;
    form_.SetTag(records.Active() && !records.IsEmpty() ? records.FieldByName("ITEMID").AsInteger()
                                                        : 0);
    // A report may walk tbl (First, Next, EOF) to list the collection: the grid, thumbnails and
    // preview do not follow the walk, and the window's record is again the one before it.
    const platform::TScopedValue<bool> loading(form_.Loading, true);
    const platform::db::TBookmark kept = CurrentRecord(records);
    const TProducing producing(*this, *producer);
    try {
        const TimeLimitScope limit(form_.frmOptions);
        const TEscapeKeyWatch escape(form_, [this] { Stop(); });
        page.Html = producer->ContentFromTemplate(templateText);
    } catch (const std::exception& error) {
        if (page.Error.empty()) page.Error = error.what();
    }
    // While still producing: the views take the step back as part of the report's walk.
    ReturnToRecord(records, kept);
    return page;
}

TReportProducer::TProducing::TProducing(TReportProducer& owner,
                                        script::TQXScriptPageProducer& producer)
    : owner_(owner) {
    std::lock_guard lock(owner_.mutex_);
    owner_.producer_ = &producer;
}

TReportProducer::TProducing::~TProducing() {
    std::lock_guard lock(owner_.mutex_);
    owner_.producer_ = nullptr;
}

void TReportProducer::Stop() {
    std::lock_guard lock(mutex_);
    if (producer_ != nullptr) producer_->Scripter().InterruptScriptThread();
}

bool TReportProducer::Producing() const {
    std::lock_guard lock(mutex_);
    return producer_ != nullptr;
}

std::string ErrorPage(const std::string& error) {
    return "<html><body><h3>The report could not be shown</h3><pre>" +
           QString::fromStdString(error).toHtmlEscaped().toStdString() + "</pre></body></html>";
}

}  // namespace koralind::app
