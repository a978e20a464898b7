// The tests reach the shared PCL XL reader under their own namespace name.
#pragma once

#include "pclxl/pclxl_fonts.h"
#include "pclxl/pclxl_job.h"
#include "pclxl/pclxl_reader.h"

namespace pclxl_test = kelpxl;
