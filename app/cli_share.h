#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// corvalith-cli share FILE (--email ADDR[,ADDR...] | --slack) [--settings F] [--project SHORT_NAME] [--ca-file F]:
// analyses the schedule, writes the shared PDF (every section on, without notes or Monte Carlo) as
// Corvalith_share.pdf in the temporary folder and sends it as the window's Email Report and Send to Slack do, with
// the sharing settings (F's, else the user's) and the secrets of the credential store. --ca-file trusts one more CA
// besides the system's (default: the CORVALITH_CA_FILE variable). Prints one line when the message went out; a
// failure is the window's message on stderr and exit status 1.
int command_share(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
