#pragma once

namespace koralind::script {

// The scripter unit's classes that scripts know by name only or reach through class methods:
// the registry's entry classes (TItemInfo, TPropertyInfo, TRegisteredClassInfo with its
// constructor, TRegisteredConstInfo, TVarInfo), TFreeNotifier, SScriptEngineRunException, and
// TQXCompWrapper with the class methods MethodCall (Wrapper, Name, Args), GetProperty (Wrapper,
// Name), PutProperty (Wrapper, Name, Value) and the property WrappObject[Wrapper].
void RegisterScripterUnitClasses();

}  // namespace koralind::script
