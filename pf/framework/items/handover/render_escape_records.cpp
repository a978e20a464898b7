/*
 * Compares the sizes passed with a named escape against the fixed record that escape carries,
 * reading the input just where a leading command decides which output size is due.
 */
#include "framework/items/handover/render_escape_records.h"

#include <cstring>

namespace Zqpf {

int CheckNamedEscapeRecord(int escape, int inputSize, const BYTE* input, int outputSize) {
    switch (escape) {
        case GWLESC_GETPAGEINFO:
            return outputSize == static_cast<int>(sizeof(PageInfoRecord)) ? 0 : -1;
        case GWLESC_GETPESC_STATUS:
            return outputSize == static_cast<int>(sizeof(PescStatus)) ? 0 : -1;
        case GWLESC_SETPESC_STATUS:
            return inputSize == static_cast<int>(sizeof(PescStatus)) ? 0 : -1;
        case GWLESC_SET_JOBOWNERINFO:
            return inputSize == static_cast<int>(kJobOwnerInfoSize) ? 0 : -1;
        case GWLESC_SETHEADERFOOTER:
            return inputSize == static_cast<int>(kHeaderFooterRecordSize) ? 0 : -1;
        case GWLESC_DISABLEFORMFILE:
            return inputSize == 4 ? 0 : -1;
        case GWLESC_GET_QSBDATA:
        case GWLESC_GET_JOBOWNERINFO: {
            if (inputSize < 2 || input == nullptr) return -1;
            int16_t command = 0;
            // Copied out because the input bytes need not be aligned for an int16.
            std::memcpy(&command, input, sizeof(command));
            // Command 0 takes a 4-byte output; command 1 of the job-owner fetch takes the whole
            // 850-byte record.
            if (command == 0) return outputSize == 4 ? 0 : -1;
            if (command == 1 && escape == GWLESC_GET_JOBOWNERINFO)
                return outputSize == static_cast<int>(kJobOwnerInfoSize) ? 0 : -1;
            // Command 1 of the security-marking data: the size is the one
            // command 0 reported, which only the render side knows.
            return command == 1 ? 0 : -1;
        }
        default:
            // 0 here means that no size was compared, as for GWLESC_GET_JOBID.
            return 0;
    }
}

}  // namespace Zqpf
