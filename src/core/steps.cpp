/*
 * Chains asynchronous steps by recursion: each step's callback captures the remaining list and
 * calls runSteps again. As a result, a step starts only after the one before it has reported.
 */
#include "core/steps.h"

void runSteps(QList<Step> steps, Done finished, std::function<bool()> current)
{
    // An empty list reports success at once, which also ends the recursion.
    if (steps.isEmpty()) {
        if (finished)
            finished(QString());
        return;
    }
    const Step step = steps.takeFirst();
    step([steps = std::move(steps), finished = std::move(finished), current](const QString& error) mutable {
        if (current && !current())
            return;
        if (!error.isEmpty()) {
            if (finished)
                finished(error);
            return;
        }
        runSteps(std::move(steps), std::move(finished), std::move(current));
    });
}
