// batch driver
