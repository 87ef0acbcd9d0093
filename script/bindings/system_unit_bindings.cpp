#include "script/bindings/system_unit_bindings.h"
namespace koralind::script {
void RegisterSystemUnitBindings() {}
}  // namespace koralind::script
