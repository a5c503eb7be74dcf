// The maths and string value types, in one include.
#pragma once

#include "maths/matrix4.h"
#include "maths/quaternion.h"
#include "maths/rgb_color.h"
#include "maths/string_type.h"
#include "maths/vector3.h"
