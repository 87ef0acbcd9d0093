/*
 * Ties the script registrations to the lifetime of one object: the constructor makes them and the
 * destructor takes back some of them. The object must therefore outlive whatever still runs
 * scripts.
 */
#include "app/program/script_registration.h"

#include "app/program/vbscript_prompts.h"
#include "collection/aliases/alias_bindings.h"
#include "collection/chart/chart_bindings.h"
#include "collection/controls/script_bindings/control_bindings.h"
#include "collection/toolbox/toolbox_bindings.h"
#include "script/bindings/platform_bindings.h"
#include "script/bindings/script_engine_bindings.h"
#include "script/delphi/delphi_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/page_producer/script_page_producer.h"
#include "script/vbscript/vbs_active_script.h"
#include "sql/script_bindings/database_bindings.h"

namespace koralind::app {

TScriptRegistration::TScriptRegistration() {
    script::RegisterScriptEngineBindings();
    script::javascript::RegisterJavaScriptEngine();
    script::vbscript::RegisterVbScriptEngine();
    script::delphi::RegisterDelphiScriptRunner();
    script::RegisterScriptPageProducer();
    sql::RegisterDatabaseScriptBindings();
    script::RegisterPlatformBindings();
    collection::RegisterCollectionToolbox();
    collection::RegisterAliasComponents();
    collection::RegisterChartBindings();
    collection::RegisterControlScriptBindings();
    InstallVbScriptPrompts();
}

// Takes back five of the constructor's twelve steps, last one first: prompts, chart, aliases,
// toolbox, database. The engines, the page producer, the platform classes and the controls have no
// call here. A new pair belongs at the mirrored position.
TScriptRegistration::~TScriptRegistration() {
    RemoveVbScriptPrompts();
    collection::UnregisterChartBindings();
    collection::UnregisterAliasComponents();
    collection::UnregisterCollectionToolbox();
    sql::UnregisterDatabaseScriptBindings();
}

}  // namespace koralind::app
