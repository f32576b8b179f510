#pragma once

#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"

#include <QString>

#include <memory>
#include <optional>

// A SQL Server release as the model describes it: the version in the login answer (which
// also chooses the TDS version the server speaks) and in the version queries.
struct ModelRelease {
    int major = 16;
    int minor = 0;
    int build = 4115;
};

// "2005" .. "2022"; nothing for a year that is no release.
inline std::optional<ModelRelease> modelRelease(const QString& year)
{
    static const QList<std::pair<QString, ModelRelease>> releases{
        {QStringLiteral("2005"), {9, 0, 5000}},  {QStringLiteral("2008"), {10, 0, 6000}},
        {QStringLiteral("2012"), {11, 0, 7001}}, {QStringLiteral("2014"), {12, 0, 6024}},
        {QStringLiteral("2016"), {13, 0, 6300}}, {QStringLiteral("2017"), {14, 0, 3456}},
        {QStringLiteral("2019"), {15, 0, 4298}}, {QStringLiteral("2022"), {16, 0, 4115}}};
    for (const auto& [name, release] : releases) {
        if (name == year.trimmed())
            return release;
    }
    return std::nullopt;
}

// A simulated server answering from the workload model, as the demo and
// `tolvane-simserver --model` serve it: the model's instance name, the release it
// describes in the login answer, and no record of requests (a long run stays flat).
inline void serveWorkloadModel(SimServer& server, const ModelRelease& release = {})
{
    auto model = std::make_shared<WorkloadModel>();
    model->setMajorVersion(release.major);
    server.setResponder(model);
    server.setInstanceName(WorkloadModel::InstanceName);
    server.setServerVersion(release.major, release.minor, release.build);
    server.setRecording(false);
}
