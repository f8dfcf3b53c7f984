// The page bundle with the dashboard's page swapped for its floor (DashboardFloorPage.tsx), served
// under /dashboard-floor/ by the dashboard open benchmark beside the app's own files.
import { mergeConfig } from "vite";
import app from "../vite.config";

const floorPage = new URL("./DashboardFloorPage.tsx", import.meta.url).pathname;

export default mergeConfig(app, {
  base: "/dashboard-floor/",
  resolve: { alias: [{ find: /^\.\/views\/dashboard\/DashboardPage$/, replacement: floorPage }] },
});
