// Told once the checker must stop: every run ends its case at once.
#pragma once

namespace check {

void request_stop(int signal);
int stop_requested();
// Readable from the moment a stop is requested, for poll.
int stop_notice();

} // namespace check
