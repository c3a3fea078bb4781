// The compiled headers of the test programs are made with this source
// (cmake/KeltraneTesting.cmake); it has no code of its own.
