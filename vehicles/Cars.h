#pragma once

// The global car list: every car's set-up record and tuning groups.
class C_Cars {
public:
    // Reads "car_setup.xml" into the car records.
    void LoadCarSetup();
    // Reads "car_tuning.xml" into the tuning groups of the car records.
    void LoadTuning();
};
