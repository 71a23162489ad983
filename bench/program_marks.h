// What velmora_bench's wrapped library calls (program_marks.cpp) have seen.
#pragma once

namespace bench {

bool FirstFrameShown();  // the panorama has been presented full screen
void SyncDisplay();      // waits until the X server has handled every request of the program

}  // namespace bench
