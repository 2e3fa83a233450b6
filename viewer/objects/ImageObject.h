#pragma once
// Pictures handed to scripts (a bitmap pasted from the clipboard): a host object over the
// bitmap's information block and pixel rows, with its width, height and bit count to read.
#include "script/EngineContext.h"
#include "viewer/formats/BmpReader.h"

namespace catalogo {

script::ScriptValue WrapImage(script::EngineContext& ctx, BmpPicture picture);
// The picture of a value made by WrapImage; null for anything else.
const BmpPicture* ImageOf(const script::ScriptValue& value);

}  // namespace catalogo
