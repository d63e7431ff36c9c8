#include "cli_verify.h"

#include <utility>

#include "cli_commands.h"
#include "common/numbers.h"
#include "forensics/integrity.h"

namespace corvalith::cli {

int command_verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    const Arguments arguments = parse_arguments(args, {"--project"}, {});
    if (arguments.positional.size() != 1)
        throw ArgumentError{"verify takes exactly one FILE"};
    // Written as it is made, like every printed document; `check` is the document without its disagreements.
    Doc check = forensics::write_file_integrity(out, arguments.positional.front(), read_options(arguments));
    out << '\n';
    const bool passed = check["passed"].get<bool>();
    if (!passed) {
        // Failing needs a disagreement without a cause, so something was compared and the rate is a number.
        const int unexplained = check["causes"].value("unexplained", 0);
        err << "corvalith-cli verify: " << arguments.positional.front()
            << " fails: " << fixed(check["agreement_rate"].get<double>() * 100.0, 2) << " % agreement ("
            << fixed(forensics::AGREEMENT_TARGET * 100.0, 0) << " % wanted), " << unexplained
            << (unexplained == 1 ? " disagreement" : " disagreements") << " without a cause\n";
    }
    leftovers.keep(std::move(check));
    return passed ? EXIT_OK : EXIT_CHECK_FAILED;
}

} // namespace corvalith::cli
