// The private channel between the two plug-ins during a job: printer escapes
// on the job's device context, and the numbered data block that carries the
// job's data (job information, device options, fax cover sheet and, under
// the Unidrv core driver, header/footer, security-marking and job-owner
// data) from the user-interface plug-in to the render plug-in.
//
// Block layout (little-endian, every field 32-bit):
//   marker -2, header length 12, version 0x10000, item count, item bytes
//   (8 x count + the data lengths each rounded up to 4), then the items
//   {id, length, data, 0..3 padding bytes}, then the end marker {-1, 0}.
// A reader takes the first item at 8 + header length, so a longer header
// from a later writer is skipped.
//
// The block can carry the job-information block, whose job-owner password
// and secure-print passcode the job header needs as entered: its buffers
// are zeroed when they are released, and nothing here logs their bytes.
#pragma once

// The block's layout, its codes, its builder and its bounded reader are
// shared with the render plug-in, so they live in the framework.
#include "framework/items/render_data_block.h"
