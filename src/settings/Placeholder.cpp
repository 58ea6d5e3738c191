// Tables and screens of this subsystem are added here.
namespace pellavo {}
