#pragma once
// The simulated meter found by the search and handed over as the detection
// hands it over, for the tests of the runs.

#include "link/link_thread.h"
#include "link/meter_client.h"
#include "support/sim_harness.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tns::testing {

class MeterFixture : public ::testing::Test {
protected:
    void startMeter(const QByteArray& scenario, bool ready = true)
    {
        sim = std::make_unique<SimHarness>(scenario);
        ASSERT_TRUE(sim->ok()) << sim->error();
        auto link = std::make_unique<link::Link>(link::makeSystemSerialPort());
        meter = std::make_unique<link::MeterClient>(std::make_unique<link::LinkThread>(std::move(link)));
        meter->startSearch();
        ASSERT_TRUE(QTest::qWaitFor([this] { return meter->instrumentFound(); }, 10000));
        if (ready) {
            meter->takeOver();
            meter->queryType();
            ASSERT_TRUE(QTest::qWaitFor([this] { return meter->ready(); }, 10000));
        }
    }

    std::unique_ptr<SimHarness> sim;
    std::unique_ptr<link::MeterClient> meter;
};

} // namespace tns::testing
