// The block builder and reader moved to the framework (render_data_block),
// where the render plug-in reads the same layout.
#include "ui/docevent/render_send_data.h"
