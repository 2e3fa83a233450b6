/*
 * Queues the registrations of Object, Function and Boolean under their rows, for engines created
 * afterwards.
 */
#include "script/core/CoreClasses.h"

#include "script/ClassRecords.h"
#include "script/EngineContext.h"

namespace script::core {

void installCoreClasses() {
  installClassRegistration(ClassRow::Object, registerObjectClass);
  installClassRegistration(ClassRow::Function, registerFunctionClass);
  installClassRegistration(ClassRow::Boolean, registerBooleanClass);
}

}  // namespace script::core
