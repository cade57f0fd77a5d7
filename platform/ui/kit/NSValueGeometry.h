#pragma once
// Geometry values boxed in a platform::Value, as NSValue boxes them for key-value observation:
// a dictionary of the fields plus "objCType", the type's encoding ("{CGPoint=dd}",
// "{CGSize=dd}", "{CGRect={CGPoint=dd}{CGSize=dd}}", "{UIEdgeInsets=dddd}"). Unboxing checks
// the encoding and every field, and gives nothing for any other value.

#include <optional>

#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

namespace platform {

inline constexpr const char* kObjCTypeCGPoint = "{CGPoint=dd}";
inline constexpr const char* kObjCTypeCGSize = "{CGSize=dd}";
inline constexpr const char* kObjCTypeCGRect = "{CGRect={CGPoint=dd}{CGSize=dd}}";
inline constexpr const char* kObjCTypeUIEdgeInsets = "{UIEdgeInsets=dddd}";

Value valueWithCGPoint(CGPoint p);
Value valueWithCGSize(CGSize s);
Value valueWithCGRect(const CGRect& r);
Value valueWithUIEdgeInsets(const UIEdgeInsets& i);

std::optional<CGPoint> CGPointFromValue(const Value& v);
std::optional<CGSize> CGSizeFromValue(const Value& v);
std::optional<CGRect> CGRectFromValue(const Value& v);
std::optional<UIEdgeInsets> UIEdgeInsetsFromValue(const Value& v);

}  // namespace platform
